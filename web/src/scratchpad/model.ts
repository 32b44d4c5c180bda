// The scratchpad's rules: the open note and its autosave, the list, and the small texts.
import { signal } from "@preact/signals";
import { errorText } from "../bridge";
import type { EngineCommand } from "../shared/core";

export const SCRATCHPAD_SAVE_DELAY_MS = 800;
export const SCRATCHPAD_NOTE_LIMIT = 50;
export const SCRATCHPAD_COL_DEFAULT = 184;
export const SCRATCHPAD_COL_MIN = 140;
export const SCRATCHPAD_COL_MAX = 360;
export const SCRATCHPAD_EDITOR_MIN = 180;
export const SCRATCHPAD_COL_KEY = "zorvik.scratchpad.col";
export const ARMED_DELETE_MS = 8000;
export const COPIED_MS = 1600;

export interface NoteRecord {
    at: string;
    path: string;
    text: string;
    truncated: boolean;
}

export interface OpenNote {
    path: string | null;
    text: string;
    truncated: boolean;
}

const EMPTY: OpenNote = { path: null, text: "", truncated: false };

export function clampColumn(value: number, windowWidth: number): number {
    if (!Number.isFinite(value)) return SCRATCHPAD_COL_DEFAULT;
    return Math.round(
        Math.min(
            Math.max(value, SCRATCHPAD_COL_MIN),
            SCRATCHPAD_COL_MAX,
            Math.max(SCRATCHPAD_COL_MIN, windowWidth - SCRATCHPAD_EDITOR_MIN),
        ),
    );
}

export function loadColumn(storage: Pick<Storage, "getItem"> | null, windowWidth: number): number {
    let raw: string | null;
    try {
        raw = storage ? storage.getItem(SCRATCHPAD_COL_KEY) : null;
    } catch {
        raw = null;
    }
    if (raw === null) return SCRATCHPAD_COL_DEFAULT;
    return clampColumn(Number(raw), windowWidth);
}

export function noteTitle(text: string): string {
    const line = text.split(/\r?\n|\r/).find((l) => l.trim() !== "");
    if (line === undefined) return "Empty note";
    const t = line.trim();
    const chars = [...t];
    return chars.length > 60 ? chars.slice(0, 59).join("") + "…" : t;
}

export function relativeAge(at: string, now: number): string {
    const t = Date.parse(at);
    if (Number.isNaN(t)) return at === "" ? "undated" : at;
    const s = Math.max(0, Math.round((now - t) / 1000));
    if (s < 60) return "just now";
    const ago = (n: number, unit: string) => n + " " + unit + (n === 1 ? "" : "s") + " ago";
    const m = Math.round(s / 60);
    if (m < 60) return ago(m, "minute");
    const h = Math.round(m / 60);
    if (h < 24) return ago(h, "hour");
    const d = Math.round(h / 24);
    if (d < 31) return ago(d, "day");
    const mo = Math.round(d / 30);
    if (mo < 12) return ago(mo, "month");
    return ago(Math.round(mo / 12), "year");
}

export function filterNotes(notes: NoteRecord[], search: string): NoteRecord[] {
    const q = search.trim().toLowerCase();
    if (q === "") return notes;
    return notes.filter((n) => n.text.toLowerCase().includes(q));
}

function readNote(v: unknown): NoteRecord | null {
    if (!v || typeof v !== "object") return null;
    const o = v as Partial<NoteRecord>;
    if (typeof o.path !== "string") return null;
    return {
        at: typeof o.at === "string" ? o.at : "",
        path: o.path,
        text: typeof o.text === "string" ? o.text : "",
        truncated: o.truncated === true,
    };
}

export interface ScratchpadDeps {
    send: (c: EngineCommand) => Promise<void>;
    setTimer: (fn: () => void, ms: number) => unknown;
    clearTimer: (t: unknown) => void;
}

/**
 * The open note and the list. The engine answers a save without saying which save it answers,
 * so each save remembers which note it was for (a serial raised whenever another note is
 * opened or a new one begun): a reply meant for an earlier note never names the current one.
 */
export class ScratchpadModel {
    readonly notes = signal<NoteRecord[]>([]);
    readonly open = signal<OpenNote>(EMPTY);
    readonly status = signal("");
    private lastSaved = "";
    private saving = false;
    private pendingOpen: number | null = null;
    private requests = 0;
    private pendingDelete: string | null = null;
    private timer: unknown = null;
    private serial = 0;
    private savesInFlight: number[] = [];

    constructor(private readonly deps: ScratchpadDeps) {}

    get savingNow(): boolean {
        return this.saving;
    }

    refresh(): void {
        this.deps.send({ type: "get_history", limit: SCRATCHPAD_NOTE_LIMIT }).catch(() => {});
    }

    private cancelTimer(): void {
        if (this.timer !== null) this.deps.clearTimer(this.timer);
        this.timer = null;
    }

    flush(): void {
        this.cancelTimer();
        const n = this.open.value;
        if (n.truncated || n.text === this.lastSaved) return;
        if (n.path === null && n.text.trim() === "") return;
        this.lastSaved = n.text;
        this.saving = true;
        this.status.value = "Saving…";
        const forNote = this.serial;
        this.savesInFlight.push(forNote);
        const cmd: EngineCommand =
            n.path === null ? { type: "save_note", text: n.text } : { type: "save_note", path: n.path, text: n.text };
        this.deps.send(cmd).catch((e) => {
            const i = this.savesInFlight.indexOf(forNote);
            if (i >= 0) this.savesInFlight.splice(i, 1);
            this.saving = false;
            this.lastSaved = " ";
            this.status.value = "Could not save: " + errorText(e);
        });
    }

    edit(text: string): void {
        this.open.value = { ...this.open.value, text };
        this.status.value = "";
        this.cancelTimer();
        this.timer = this.deps.setTimer(() => {
            this.timer = null;
            this.flush();
        }, SCRATCHPAD_SAVE_DELAY_MS);
    }

    openNote(note: NoteRecord): void {
        this.flush();
        this.serial++;
        this.open.value = { path: note.path, text: note.text, truncated: true };
        this.lastSaved = note.text;
        this.status.value = "Loading…";
        const request = ++this.requests;
        this.pendingOpen = request;
        this.deps.send({ type: "get_note", path: note.path }).catch((e) => {
            if (this.pendingOpen !== request) return;
            this.pendingOpen = null;
            this.status.value = "Could not open: " + errorText(e);
        });
    }

    newNote(): void {
        this.flush();
        this.pendingOpen = null;
        this.clearOpen();
        this.status.value = "";
    }

    private clearOpen(): void {
        this.cancelTimer();
        this.pendingOpen = null;
        this.serial++;
        this.open.value = EMPTY;
        this.lastSaved = "";
    }

    deleteNote(path: string): void {
        if (this.open.value.path === path) this.clearOpen();
        this.pendingDelete = path;
        this.status.value = "Deleting…";
        this.deps.send({ type: "delete_note", path }).catch((e) => {
            this.pendingDelete = null;
            this.status.value = "Could not delete: " + errorText(e);
        });
    }

    onEvent(e: { type: string; [k: string]: unknown }): void {
        switch (e.type) {
            case "history": {
                const list = Array.isArray(e.notes) ? e.notes : [];
                this.notes.value = list.map(readNote).filter((n): n is NoteRecord => n !== null);
                return;
            }
            case "note_body": {
                const n = readNote(e.note);
                if (this.pendingOpen === null || !n || n.path !== this.open.value.path) return;
                this.pendingOpen = null;
                this.open.value = { path: n.path, text: n.text, truncated: n.truncated };
                this.lastSaved = n.text;
                this.status.value = n.truncated
                    ? "This note is too long to edit here — it is shown in part and will not be saved."
                    : "";
                return;
            }
            case "note_saved": {
                const n = readNote(e.note);
                const forNote = this.savesInFlight.shift();
                this.saving = this.savesInFlight.length > 0;
                if (n && forNote === this.serial && this.open.value.path === null)
                    this.open.value = { ...this.open.value, path: n.path };
                this.status.value = "Saved";
                if (n) this.notes.value = [n, ...this.notes.value.filter((x) => x.path !== n.path)];
                return;
            }
            case "deleted": {
                if (e.what === "notes" || (e.what === "note" && e.path === this.open.value.path)) this.clearOpen();
                this.refresh();
                if (e.what === "note" && e.path === this.pendingDelete) {
                    this.pendingDelete = null;
                    this.status.value =
                        e.recycled === true
                            ? "Moved that note to the trash. You can put it back from there."
                            : "Deleted that note. It could not be recycled, so it is gone for good.";
                }
                return;
            }
            case "error": {
                const msg = typeof e.message === "string" ? e.message : "";
                if (msg.startsWith("delete:")) {
                    if (this.pendingDelete === null) return;
                    this.pendingDelete = null;
                    this.status.value = "Could not delete: " + msg.slice("delete:".length).trim();
                } else if (msg.startsWith("note: ")) {
                    const m = msg.slice("note: ".length);
                    if (!this.saving) {
                        if (this.pendingOpen === null) return;
                        this.pendingOpen = null;
                        this.status.value = "Could not open: " + m;
                        return;
                    }
                    this.savesInFlight.shift();
                    this.saving = this.savesInFlight.length > 0;
                    this.status.value = m;
                    this.lastSaved = " ";
                }
                return;
            }
        }
    }
}
