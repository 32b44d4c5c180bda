// Reads the engine's golden lines and tables from the repository's contract folder.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

export const REPO = join(import.meta.dirname, "..", "..");
const EVENTS = join(REPO, "contract", "events");

export function eventKindsInContract(): string[] {
    return readdirSync(EVENTS)
        .filter((f) => f.endsWith(".jsonl"))
        .map((f) => f.slice(0, -".jsonl".length))
        .sort();
}

export type GoldenEvent = { type: string; [member: string]: unknown };

/** The golden lines of one event kind, parsed. */
export function contractEvents(kind: string): GoldenEvent[] {
    return readFileSync(join(EVENTS, kind + ".jsonl"), "utf8")
        .split("\n")
        .filter((l) => l.trim() !== "")
        .map((l) => JSON.parse(l));
}

/** One golden line of a kind (the first unless an index is given). */
export function contractEvent(kind: string, index = 0): GoldenEvent {
    const all = contractEvents(kind);
    if (index >= all.length) throw new Error(`contract/events/${kind}.jsonl has no line ${index}`);
    return all[index];
}

function desktopList(file: string): string[] {
    return readFileSync(join(REPO, "contract", "desktop", file), "utf8")
        .split("\n")
        .map((l) => l.trim())
        .filter((l) => l !== "" && !l.startsWith("#"));
}

export function desktopCommandsInContract(): string[] {
    return desktopList("commands.txt");
}

export function pageEventsInContract(): string[] {
    return desktopList("page-events.txt");
}

/** The engine's command tags: the `tag` of every record in its table of kinds. */
export function engineCommandTags(): string[] {
    const text = readFileSync(join(REPO, "core", "src", "commands", "kinds.h"), "utf8");
    const tags = [...text.matchAll(/\btag = "([^"]+)"/g)].map((m) => m[1]);
    if (tags.length === 0) throw new Error("no command tags in core/src/commands/kinds.h");
    return tags;
}

/** Tags that appear in the command golden lines, in either form. */
export function commandTagsInContract(): Set<string> {
    const dir = join(REPO, "contract", "commands");
    const tags = new Set<string>();
    for (const f of readdirSync(dir).filter((f) => f.endsWith(".txt"))) {
        const text = readFileSync(join(dir, f), "utf8");
        for (const m of text.matchAll(/"type":"([a-z_]+)"/g)) tags.add(m[1]);
    }
    return tags;
}
