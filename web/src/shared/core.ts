// The pages' single road to the engine: `sendCore` out, "core://event" in, and the view-level
// engine state (`CoreLink`) that the main window and the overlays draw from.
import { signal } from "@preact/signals";
import { useEffect, useMemo, useState } from "preact/hooks";
import {
    type DesktopCommand,
    type EngineCommandTag,
    errorText,
    invoke,
    type PageEvent,
    Subscriptions,
} from "../bridge";
import {
    type ConfigEvent,
    type DictionaryEvent,
    type EngineEvent,
    isEvent,
    type ModelsEvent,
    type PermissionsEvent,
    type ReadyEvent,
} from "./engine";

export const UI_PROTOCOL = 2;
export const FEED_LIMIT = 50;
export const CORE_TAKE_FAILED = "The core did not take that — is Zorvik still running?";

export const INTEGRATION_EVENTS = ["note", "capture", "translation"] as const;
export const BUTTON_PLACES = ["toolbar", "palette", "history"] as const;
export const BUTTON_INPUTS = ["selection", "clipboard", "image"] as const;
export const STEP_KINDS = ["ocr", "translate", "summarize", "prompt", "webhook", "command"] as const;
/** Where each step kind does its work, lightest class first. */
export const STEP_RUNS_ON: Record<(typeof STEP_KINDS)[number], 1 | 2 | 3> = {
    ocr: 1,
    webhook: 1,
    command: 1,
    translate: 2,
    summarize: 2,
    prompt: 3,
};

/** Where a chain of steps runs: its heaviest step's class; a chain without steps is the lightest. */
export function chainRunsOn(steps: { kind: string }[]): 1 | 2 | 3 {
    let heaviest: 1 | 2 | 3 = 1;
    for (const s of steps) {
        const c = STEP_RUNS_ON[s.kind as (typeof STEP_KINDS)[number]];
        if (c !== undefined && c > heaviest) heaviest = c;
    }
    return heaviest;
}

export const FEED_EXCLUDED_KINDS: ReadonlySet<string> = new Set([
    "state",
    "level",
    "pong",
    "binding_capture",
    "dictionary",
    "config",
    "devices",
    "permissions",
    "account",
    "history",
    "stats",
    "note_body",
    "note_saved",
    "model_progress",
    "pick_hover",
    "toolbar",
    "palette",
    "tip",
    "meeting",
    "meetings",
    "meeting_transcript",
    "meeting_notes",
    "capture_progress",
]);

export type EngineCommand = { type: EngineCommandTag; [member: string]: unknown };

/** Sends one engine command; resolves once the shell has written it, rejects with its error text. */
export async function sendCore(command: EngineCommand): Promise<void> {
    try {
        await invoke("core_command", { payload: command });
    } catch (e) {
        throw errorText(e);
    }
}

/** Sends a command whose failure nobody is told about (the page's own requests). */
export function sendCoreQuietly(command: EngineCommand): void {
    sendCore(command).catch(() => {});
}

export type FeedEntry = EngineEvent;

/**
 * The texts an event's standard-error copy may read: a log's message; an error's after "error: ",
 * or bare for the few that the engine words as a line of their own (a chord it refuses).
 */
function copyTexts(e: FeedEntry): string[] {
    const message = String(e.message ?? "");
    return e.type === "error" ? ["error: " + message, message] : [message];
}

/** One view's copy of the engine's state; opened when the view opens, closed with it. */
export class CoreLink {
    readonly state = signal("idle");
    readonly ready = signal<ReadyEvent | null>(null);
    readonly config = signal<ConfigEvent | null>(null);
    readonly dictionary = signal<DictionaryEvent | null>(null);
    readonly models = signal<ModelsEvent | null>(null);
    readonly permissions = signal<PermissionsEvent | null>(null);
    readonly events = signal<FeedEntry[]>([]);
    readonly failure = signal<string | null>(null);
    private subs = new Subscriptions();
    // The engine copies every log and error event to its standard error, which the shell passes
    // on as "core://log": one message reaches the page twice, by two roads, in either order.
    // The feed pairs them up so that one message is one row: texts of events whose copy is still
    // to come, and shell lines that an event may still claim.
    private awaitingCopy: string[][] = [];
    private unclaimedLines: FeedEntry[] = [];
    // While the errors the engine reported before this view listened are being asked for: the
    // texts of the errors that came as events meanwhile, which the answer may hold too.
    private liveErrors: string[] | null = null;

    /** With `feed`, the view also shows the errors the engine reported before it listened. */
    constructor(readonly feed = false) {}

    readonly clearEvents = (): void => {
        this.events.value = [];
    };

    open(): void {
        const subs = this.subs;
        subs.listen("core://log", (line) => this.shellLine(String(line)));
        subs.listen("core://event", (p) => this.handle(p));
        subs.listen("core://failed", (p) => {
            this.failure.value = String(p);
        });
        invoke("core_failure").then(
            (text) => {
                if (!subs.isClosed && typeof text === "string") this.failure.value = text;
            },
            () => {},
        );
        invoke("core_ready").then(
            (r) => {
                if (!subs.isClosed && isEvent(r) && this.ready.value === null) this.setReady(r as ReadyEvent);
            },
            () => {},
        );
        if (this.feed) {
            this.liveErrors = [];
            invoke("core_early_errors").then(
                (list) => {
                    if (!subs.isClosed) this.earlyErrors(list);
                },
                () => {
                    this.liveErrors = null;
                },
            );
        }
    }

    close(): void {
        this.subs.close();
    }

    handle(p: unknown): void {
        if (!isEvent(p)) return;
        switch (p.type) {
            case "state":
                this.state.value = String(p.state);
                break;
            case "ready":
                this.setReady(p as ReadyEvent);
                break;
            case "config":
                this.config.value = p as ConfigEvent;
                break;
            case "dictionary":
                this.dictionary.value = p as DictionaryEvent;
                break;
            case "models":
                this.models.value = p as ModelsEvent;
                break;
            case "permissions":
                this.permissions.value = p as PermissionsEvent;
                break;
        }
        if (p.type === "log" || p.type === "error") this.engineLine(p);
        else if (!FEED_EXCLUDED_KINDS.has(p.type)) this.pushFeed(p);
    }

    /** The errors from before this view listened go below what came since, newest first. */
    private earlyErrors(list: unknown): void {
        const live = this.liveErrors ?? [];
        this.liveErrors = null;
        const older: FeedEntry[] = [];
        for (const e of Array.isArray(list) ? list : []) {
            if (!isEvent(e) || e.type !== "error") continue;
            const i = live.indexOf(String(e.message ?? ""));
            if (i >= 0) {
                live.splice(i, 1); // it came as an event too
                continue;
            }
            const copies = copyTexts(e);
            const j = this.unclaimedLines.findIndex((l) => copies.includes(String(l.message)));
            if (j >= 0) {
                const line = this.unclaimedLines[j];
                this.unclaimedLines.splice(j, 1);
                this.events.value = this.events.value.map((x) => (x === line ? e : x));
                continue;
            }
            this.awaitingCopy = [...this.awaitingCopy, copies].slice(-FEED_LIMIT);
            older.unshift(e);
        }
        if (older.length > 0) this.events.value = [...this.events.value, ...older].slice(0, FEED_LIMIT);
    }

    private engineLine(e: FeedEntry): void {
        if (e.type === "error") this.liveErrors?.push(String(e.message ?? ""));
        const copies = copyTexts(e);
        const i = this.unclaimedLines.findIndex((l) => copies.includes(String(l.message)));
        if (i < 0) {
            this.pushFeed(e);
            this.awaitingCopy = [...this.awaitingCopy, copies].slice(-FEED_LIMIT);
            return;
        }
        // The copy came first: the event takes its row, with the event's own kind.
        const line = this.unclaimedLines[i];
        this.unclaimedLines.splice(i, 1);
        this.events.value = this.events.value.map((x) => (x === line ? e : x));
    }

    private shellLine(text: string): void {
        const i = this.awaitingCopy.findIndex((copies) => copies.includes(text));
        if (i >= 0) {
            this.awaitingCopy.splice(i, 1);
            return;
        }
        const entry: FeedEntry = { type: "app_log", message: text };
        this.pushFeed(entry);
        this.unclaimedLines = [...this.unclaimedLines, entry].slice(-FEED_LIMIT);
    }

    private setReady(r: ReadyEvent): void {
        this.ready.value = r;
        for (const type of ["get_config", "get_dictionary", "get_models", "get_permissions"] as const) {
            sendCoreQuietly({ type });
        }
    }

    private pushFeed(e: FeedEntry): void {
        this.events.value = [e, ...this.events.value].slice(0, FEED_LIMIT);
    }
}

/** Hands every engine event to `handler` while the calling view is mounted (the first render's handler). */
export function useEngineEvents(handler: (e: EngineEvent) => void): void {
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (isEvent(p)) handler(p);
        });
        return () => subs.close();
        // eslint-disable-next-line react-hooks/exhaustive-deps -- the first render's handler, by design
    }, []);
}

/** A `CoreLink` that lives as long as the calling view; `feed` as for `CoreLink`. */
export function useCoreLink(feed = false): CoreLink {
    const link = useMemo(() => new CoreLink(feed), [feed]);
    useEffect(() => {
        link.open();
        return () => link.close();
    }, [link]);
    return link;
}

/** The dictation chord's text: the config's, else the ready event's, else the default. */
export function chordOf(config: ConfigEvent | null, ready: ReadyEvent | null): string {
    return config?.hotkey || ready?.hotkey || "Ctrl+Win";
}

// The chord texts keep the engine's key names ("Ctrl+Win" in config.toml and its events); this
// desktop calls that key Super.
const SUPER_NAMES: Record<string, string> = {
    WIN: "Super",
    CMD: "Super",
    COMMAND: "Super",
    META: "Super",
    SUPER: "Super",
    LWIN: "LSuper",
    LCMD: "LSuper",
    LCOMMAND: "LSuper",
    RWIN: "RSuper",
    RCMD: "RSuper",
    RCOMMAND: "RSuper",
};

/** A chord as the pages show it: the engine's key names, the Super key by this desktop's name. */
export function chordLabel(chord: string): string {
    return chord
        .split("+")
        .map((k) => SUPER_NAMES[k.trim().toUpperCase()] ?? k)
        .join("+");
}

/**
 * A message with every chord in it ("tap Ctrl+Win for the toolbar") shown as `chordLabel` shows
 * a chord; the words around them, and a lone key name, stay as they are.
 */
export function chordsInText(text: string): string {
    return text.replace(/(?<![\w+])[A-Za-z0-9]+(?:\+[A-Za-z0-9]+)+(?![\w+])/g, chordLabel);
}

export function controlsVisible(config: ConfigEvent | null): Set<string> | null {
    if (!config || !Array.isArray(config.controls)) return null;
    return new Set(config.controls.filter((c) => c.hidden !== true).map((c) => c.id));
}

export function isControlVisible(set: Set<string> | null, id?: string): boolean {
    return set === null || !id || set.has(id);
}

export function modeKeyOf(config: ConfigEvent | null, mode: string): string {
    const entry = config?.mode_keys?.find((k) => k.id === mode);
    return entry?.key ?? "";
}

const STATE_LABELS: Record<string, string> = {
    idle: "Idle",
    listening: "Listening",
    processing: "Transcribing",
    hands_free: "Free mode",
    free: "Free mode",
    hands_free_finishing: "Finishing",
};

export function stateLabel(state: string): string {
    return STATE_LABELS[state] ?? "";
}

export interface Notice {
    short: string;
    detail: string;
}

export function discardNotice(reason: string, raw: unknown): Notice | null {
    switch (reason) {
        case "no_speech": {
            const text = typeof raw === "string" ? raw.trim() : "";
            return {
                short: "Nothing was heard",
                detail:
                    text !== ""
                        ? "The recording held no speech, so nothing was inserted. What was decoded and dropped: " + text
                        : "The recording held no speech, so nothing was inserted. Check that the right microphone is selected in Settings, and that it is not muted.",
            };
        }
        case "disabled_app":
            return {
                short: "Dictation is off for this app",
                detail: "The app you are typing into is on your disabled list, so the recording was dropped before it was decoded. Settings → Disabled apps is where that list lives.",
            };
        default:
            return null;
    }
}

export function pendingModelNotice(models: ModelsEvent | null): Notice | null {
    if (!models || !models.pending_dictation || models.dictation_available === false) return null;
    const pending = models.pending_dictation;
    const options = models.dictation_options ?? [];
    const chosen = options.find((o) => o.id === pending);
    const running = options.find((o) => o.active && o.id !== pending);
    const chosenLabel = chosen?.label ?? pending;
    const runningLabel = running?.label ?? "a different model";
    return {
        short: "Running " + runningLabel + ", not " + chosenLabel,
        detail:
            "Settings selects " +
            chosenLabel +
            " for dictation, but that file is not on this machine, so " +
            runningLabel +
            " is doing the work. Settings → Speech model will download it; until then dictation works, at the accuracy of the model that is actually loaded.",
    };
}

/** Sets the body's surface marker while a view is open. */
export function useSurface(surface: string): void {
    useEffect(() => {
        document.body.setAttribute("data-surface", surface);
        return () => document.body.removeAttribute("data-surface");
    }, [surface]);
}

/**
 * A popup's record: asked when the view opens and again at each page event; a failed ask leaves
 * nothing to draw. Also marks the body with the popup's surface while open.
 */
export function usePopupPayload<T = unknown>(command: DesktopCommand, event: PageEvent, surface: string): T | null {
    const [payload, setPayload] = useState<T | null>(null);
    useSurface(surface);
    useEffect(() => {
        const subs = new Subscriptions();
        const ask = () =>
            invoke<T>(command).then(
                (p) => {
                    if (!subs.isClosed) setPayload(p ?? null);
                },
                () => {
                    if (!subs.isClosed) setPayload(null);
                },
            );
        ask();
        subs.listen(event, ask);
        return () => subs.close();
    }, [command, event]);
    return payload;
}
