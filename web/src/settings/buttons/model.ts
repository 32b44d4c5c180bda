// The button editor's rows and steps, and the conversions between them and what the engine
// reports and takes. Pure functions, so the rules can be tested without a page.
import { BUTTON_INPUTS, STEP_KINDS, STEP_RUNS_ON } from "../../shared/core";
import type { ButtonEntry, IntegrationEntry, StepRecord } from "../../shared/engine";

export type StepKind = (typeof STEP_KINDS)[number];
export type ButtonInput = (typeof BUTTON_INPUTS)[number];
export const OUTPUT_ROUTES = ["insert", "clipboard", "notify", "ignore"] as const;
export type OutputRoute = (typeof OUTPUT_ROUTES)[number];

export const STEP_KIND_LABELS: Record<StepKind, string> = {
    ocr: "Text from an image",
    translate: "Translate",
    summarize: "Summarize",
    prompt: "Custom prompt",
    webhook: "Post to an integration",
    command: "Run a program",
};
export const BUTTON_INPUT_LABELS: Record<ButtonInput, string> = {
    selection: "The selected text",
    clipboard: "The clipboard's text",
    image: "An image: the clipboard's, else the newest screenshot",
};
export const OUTPUT_ROUTE_LABELS: Record<OutputRoute, string> = {
    insert: "Paste it at the caret",
    clipboard: "Put it on the clipboard",
    notify: "Show it in the activity feed",
    ignore: "Discard it",
};
export const BUTTON_PLACE_LABELS: Record<string, string> = {
    toolbar: "Toolbar (in a session)",
    palette: "Palette (hold the hotkey)",
    history: "Library cards (coming soon)",
};

export interface StepRow {
    kind: StepKind;
    language: string;
    prompt: string;
    integration: string;
    command: string;
    argsText: string;
    timeoutMs: string;
}

export interface ButtonRow {
    rowKey: number;
    id: string;
    label: string;
    keyChar: string;
    icon: string;
    where: string[];
    kind: "command" | "webhook" | "chain";
    integration: string;
    command: string;
    argsText: string;
    wait: boolean;
    stdout: OutputRoute;
    timeoutMs: string;
    approved: boolean;
    problem: string;
    input: ButtonInput;
    steps: StepRow[];
}

export const jsonText = (v: unknown): string => JSON.stringify(v);

export function argLines(text: string): string[] {
    return text
        .split("\n")
        .map((l) => l.trim())
        .filter((l) => l !== "");
}

const isStepKind = (k: unknown): k is StepKind => (STEP_KINDS as readonly string[]).includes(k as string);
const isInput = (k: unknown): k is ButtonInput => (BUTTON_INPUTS as readonly string[]).includes(k as string);
const isRoute = (k: unknown): k is OutputRoute => (OUTPUT_ROUTES as readonly string[]).includes(k as string);

export function stepDraft(s: StepRecord): StepRow {
    return {
        kind: isStepKind(s.kind) ? s.kind : "summarize",
        language: s.language ?? "",
        prompt: s.prompt ?? "",
        integration: s.integration ?? "",
        command: s.command ?? "",
        argsText: (s.args ?? []).join("\n"),
        timeoutMs: s.timeout_ms ? String(s.timeout_ms) : "30000",
    };
}

/** A typed timeout as the engine takes it: 30000 for nothing, 0 or not a number. */
export function timeoutOf(text: string): number {
    const n = Number(text);
    return !Number.isFinite(n) || n === 0 || text.trim() === "" ? 30000 : n;
}

export function stepSpecOf(s: StepRow): Required<StepRecord> {
    return {
        kind: s.kind,
        language: s.kind === "translate" ? s.language.trim() : "",
        prompt: s.kind === "prompt" ? s.prompt.trim() : "",
        integration: s.kind === "webhook" ? s.integration : "",
        command: s.kind === "command" ? s.command.trim() : "",
        args: s.kind === "command" ? argLines(s.argsText) : [],
        timeout_ms: s.kind === "command" ? timeoutOf(s.timeoutMs) : 0,
    };
}

export function defaultInput(steps: { kind: string }[]): ButtonInput {
    return steps[0]?.kind === "ocr" ? "image" : "selection";
}

export function chainSignature(input: string | undefined, steps: StepRecord[]): string {
    const eff = isInput(input) ? input : defaultInput(steps);
    return jsonText([eff, steps.map((s) => stepSpecOf(stepDraft(s)))]);
}

export function isStepIncomplete(s: StepRow): boolean {
    if (s.kind === "prompt") return s.prompt.trim() === "";
    if (s.kind === "webhook") return s.integration === "";
    if (s.kind === "command") return s.command.trim() === "";
    return false;
}

export function emptyStepRow(kind: StepKind): StepRow {
    return { kind, language: "", prompt: "", integration: "", command: "", argsText: "", timeoutMs: "30000" };
}

export function rowOf(b: ButtonEntry, index: number): ButtonRow {
    const steps = (b.steps ?? []).map(stepDraft);
    return {
        rowKey: -(index + 1),
        id: b.id ?? "",
        label: b.label ?? "",
        keyChar: b.key ?? "",
        icon: b.icon ?? "",
        where: [...(b.where ?? [])],
        kind: b.kind === "webhook" || b.kind === "chain" ? b.kind : "command",
        integration: b.integration ?? "",
        command: b.command ?? "",
        argsText: (b.args ?? []).join("\n"),
        wait: b.wait ?? true,
        stdout: isRoute(b.stdout) ? b.stdout : "insert",
        timeoutMs: String(b.timeout_ms ?? 30000),
        approved: b.approved === true,
        problem: b.problem ?? "",
        input: isInput(b.input) ? b.input : defaultInput(b.steps ?? []),
        steps,
    };
}

export function newRow(rowKey: number): ButtonRow {
    return {
        rowKey,
        id: "",
        label: "",
        keyChar: "",
        icon: "",
        where: ["toolbar"],
        kind: "command",
        integration: "",
        command: "",
        argsText: "",
        wait: true,
        stdout: "insert",
        timeoutMs: "30000",
        approved: false,
        problem: "",
        input: "selection",
        steps: [],
    };
}

/** What "Save buttons" sends for one row. */
export function buttonEdit(r: ButtonRow): Record<string, unknown> {
    const out: Record<string, unknown> = { id: r.id.trim() };
    if (r.label.trim()) out.label = r.label.trim();
    if (r.keyChar.trim()) out.key = r.keyChar.trim();
    if (r.icon.trim()) out.icon = r.icon.trim();
    out.where = r.where;
    out.kind = r.kind;
    if (r.kind === "webhook") out.integration = r.integration;
    if (r.kind === "chain") {
        out.input = r.input;
        out.stdout = r.stdout;
        out.steps = r.steps.map(stepSpecOf);
    }
    if (r.kind === "command") {
        out.command = r.command.trim();
        out.args = argLines(r.argsText);
        out.wait = r.wait;
        out.stdout = r.stdout;
        out.timeout_ms = timeoutOf(r.timeoutMs);
    }
    return out;
}

export function rowUnsaveable(r: ButtonRow): boolean {
    if (r.id.trim() === "" || r.where.length === 0) return true;
    if (r.kind === "webhook") return r.integration === "";
    if (r.kind === "chain") return r.steps.length === 0 || r.steps.some(isStepIncomplete);
    return r.command.trim() === "";
}

export function rowSaved(r: ButtonRow, buttons: ButtonEntry[]): boolean {
    const b = buttons.find((x) => x.id === r.id.trim());
    if (!b) return false;
    const kind = b.kind === "webhook" || b.kind === "chain" ? b.kind : "command";
    if ((b.label ?? "") !== r.label.trim() || (b.key ?? "") !== r.keyChar.trim() || (b.icon ?? "") !== r.icon.trim())
        return false;
    if (jsonText(b.where ?? []) !== jsonText(r.where) || kind !== r.kind) return false;
    if (kind === "webhook") return (b.integration ?? "") === r.integration;
    if (kind === "chain")
        return (
            (b.stdout ?? "insert") === r.stdout &&
            chainSignature(b.input, b.steps ?? []) === chainSignature(r.input, r.steps.map(stepSpecOf))
        );
    return (
        (b.command ?? "") === r.command.trim() &&
        jsonText(b.args ?? []) === jsonText(argLines(r.argsText)) &&
        (b.wait ?? true) === r.wait &&
        (b.stdout ?? "insert") === r.stdout &&
        (b.timeout_ms ?? 30000) === timeoutOf(r.timeoutMs)
    );
}

export const workingIntegrations = (list: IntegrationEntry[] | undefined): string[] =>
    (list ?? []).filter((i) => i.problem === "").map((i) => i.name);

function step(kind: StepKind, over: Partial<StepRecord> = {}): StepRecord {
    return { kind, language: "", prompt: "", integration: "", command: "", args: [], timeout_ms: 0, ...over };
}

export interface ButtonTemplate {
    id: string;
    label: string;
    description: string;
    icon: string;
    where: string[];
    input: ButtonInput;
    steps: StepRecord[];
    stdout: OutputRoute;
}

export const BUTTON_TEMPLATES: ButtonTemplate[] = [
    {
        id: "read-screenshot",
        label: "Text from a screenshot",
        icon: "⌗",
        where: ["palette"],
        input: "image",
        steps: [step("ocr")],
        stdout: "insert",
        description:
            "Reads the text off the image on your clipboard (or your newest screenshot) and types it at the caret. Nothing leaves this machine.",
    },
    {
        id: "read-and-translate",
        label: "Read a screenshot, translate it",
        icon: "⇄",
        where: ["palette"],
        input: "image",
        steps: [step("ocr"), step("translate")],
        stdout: "insert",
        description:
            "Reads the text off an image, translates it into your Translate language, and types the translation at the caret.",
    },
    {
        id: "copy-screenshot-text",
        label: "Copy text from a screenshot",
        icon: "⎘",
        where: ["palette"],
        input: "image",
        steps: [step("ocr")],
        stdout: "clipboard",
        description: "Reads the text off an image and puts it on the clipboard, ready to paste anywhere.",
    },
    {
        id: "translate-to-english",
        label: "Translate selection to English",
        icon: "EN",
        where: ["palette", "toolbar"],
        input: "selection",
        steps: [step("translate", { language: "English" })],
        stdout: "insert",
        description:
            "Translates whatever is selected into English and replaces it. Edit the language after adding to make it any other.",
    },
    {
        id: "summarize-selection",
        label: "Summarize selection",
        icon: "≡",
        where: ["palette", "toolbar"],
        input: "selection",
        steps: [step("summarize")],
        stdout: "clipboard",
        description:
            "Writes a short summary of the selected text and puts it on the clipboard, leaving the original where it is.",
    },
    {
        id: "proofread-selection",
        label: "Proofread selection",
        icon: "✓",
        where: ["palette", "toolbar"],
        input: "selection",
        steps: [
            step("prompt", {
                prompt: "Fix spelling, grammar and punctuation. Keep the wording, tone, formatting and meaning exactly as they are; change nothing else.",
            }),
        ],
        stdout: "insert",
        description:
            "Fixes spelling and grammar in the selected text and changes nothing else. Your own prompt, so it runs on your own key or a local model.",
    },
    {
        id: "bullet-points",
        label: "Turn selection into bullet points",
        icon: "•",
        where: ["palette", "toolbar"],
        input: "selection",
        steps: [
            step("prompt", {
                prompt: "Rewrite this as a concise bullet list, one point per line, keeping every fact and no new ones.",
            }),
        ],
        stdout: "insert",
        description:
            "Rewrites the selected text as a short bullet list. Your own prompt, so it runs on your own key or a local model.",
    },
    {
        id: "summarize-and-translate",
        label: "Summarize, then translate",
        icon: "≡⇄",
        where: ["palette"],
        input: "selection",
        steps: [step("summarize"), step("translate")],
        stdout: "clipboard",
        description:
            "Summarizes the selected text, translates the summary into your Translate language, and puts it on the clipboard.",
    },
];

export function templateNeeds(t: ButtonTemplate): 1 | 2 | 3 {
    let need: 1 | 2 | 3 = 1;
    for (const s of t.steps) {
        const c = STEP_RUNS_ON[s.kind as StepKind];
        if (c > need) need = c;
    }
    return need;
}

export const SUPPORT_ADDRESS = "support@zorvik.app";

export function templateRequestLink(): string {
    const body =
        "I would like a button that:\n\n(what should it start from, what should happen to the text, and where should the result go?)\n";
    return (
        "mailto:" +
        SUPPORT_ADDRESS +
        "?subject=" +
        encodeURIComponent("Zorvik button template request") +
        "&body=" +
        encodeURIComponent(body)
    );
}

export function templateRow(t: ButtonTemplate, rowKey: number): ButtonRow {
    return {
        ...newRow(rowKey),
        id: t.id,
        label: t.label,
        icon: t.icon,
        where: [...t.where],
        kind: "chain",
        input: t.input,
        stdout: t.stdout,
        steps: t.steps.map(stepDraft),
    };
}
