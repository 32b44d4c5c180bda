// The library's rules: which rows a filter and a search show, their days, and the summary and
// outcome lines around them.
import { dayHeading, dayKey } from "../shared/dates";
import type { Recording, Screenshot } from "./captures";

export const LIBRARY_FILTERS = [
    { value: "all", label: "All" },
    { value: "dictation", label: "Dictation" },
    { value: "note", label: "Notes" },
    { value: "recording", label: "Recordings" },
    { value: "screenshot", label: "Screenshots" },
    { value: "shared", label: "Shared" },
] as const;
export type LibraryFilter = (typeof LIBRARY_FILTERS)[number]["value"];

export const RECORD_SAVED_MARKER = "record: saved ";

export interface Dictation {
    at: string;
    text: string;
    route: string;
    app: string;
    audio_ms: number;
    total_ms: number;
}

export interface HistoryNote {
    at: string;
    path: string;
    text: string;
    audio_secs: number;
    chunks: number;
    truncated: boolean;
}

export interface HistoryEvent {
    type: "history";
    path: string;
    entries: Dictation[];
    notes: HistoryNote[];
    total_entries: number;
    total_notes: number;
}

export interface RecordingsListing {
    dir: string;
    recordings_dir: string;
    screenshots_dir: string;
    recordings: Recording[];
    screenshots: Screenshot[];
}

export interface Stats {
    dictations: number;
    notes: number;
    words: number;
    audio_ms: number;
    note_audio_secs: number;
    median_total_ms: number;
}

export type LibraryRow =
    | { kind: "dictation"; at: string; item: Dictation }
    | { kind: "note"; at: string; item: HistoryNote }
    | { kind: "recording"; at: string; item: Recording }
    | { kind: "screenshot"; at: string; item: Screenshot };

export function libraryRows(
    history: HistoryEvent | null,
    listing: RecordingsListing | null,
    filter: LibraryFilter,
    search: string,
): LibraryRow[] {
    if (!history) return [];
    const q = search.trim().toLowerCase();
    const hit = (...fields: (string | undefined)[]) =>
        q === "" || fields.some((f) => (f ?? "").toLowerCase().includes(q));
    const rows: LibraryRow[] = [];
    const wants = (kind: LibraryFilter) => filter === "all" || filter === kind;
    if (wants("dictation"))
        for (const e of history.entries ?? [])
            if (hit(e.text, e.app)) rows.push({ kind: "dictation", at: e.at, item: e });
    if (wants("note"))
        for (const n of history.notes ?? []) if (hit(n.text)) rows.push({ kind: "note", at: n.at, item: n });
    if (wants("recording"))
        for (const r of listing?.recordings ?? []) if (hit(r.path)) rows.push({ kind: "recording", at: r.at, item: r });
    if (wants("screenshot"))
        for (const s of listing?.screenshots ?? [])
            if (hit(s.path)) rows.push({ kind: "screenshot", at: s.at, item: s });
    // Array sort is stable: equal times keep the collection order.
    return rows.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
}

export interface DayGroup {
    key: string;
    heading: string;
    rows: LibraryRow[];
}

export function groupByDay(rows: LibraryRow[], now: Date = new Date()): DayGroup[] {
    const groups: DayGroup[] = [];
    for (const row of rows) {
        const key = dayKey(row.at);
        const last = groups[groups.length - 1];
        if (last && last.key === key) last.rows.push(row);
        else groups.push({ key, heading: dayHeading(row.at, now), rows: [row] });
    }
    return groups;
}

export function countNoun(n: number, noun: string): string {
    return n + " " + noun + (n === 1 ? "" : "s");
}

const grouped = (n: number) => n.toLocaleString();
const roundHalfUp = (x: number) => Math.floor(x + 0.5);

export function statsLine(stats: Stats | null): string | null {
    if (!stats || !(stats.dictations > 0 || stats.notes > 0)) return null;
    const parts = [countNoun(stats.dictations, "dictation")];
    if (stats.notes > 0) parts.push(countNoun(stats.notes, "note"));
    if (stats.words > 0) parts.push(grouped(stats.words) + " words");
    const secs = (stats.audio_ms ?? 0) / 1000 + (stats.note_audio_secs ?? 0);
    if (secs >= 90) parts.push(grouped(roundHalfUp(secs / 60)) + " min of audio");
    else if (secs >= 1) parts.push(grouped(roundHalfUp(secs)) + " s of audio");
    if (stats.median_total_ms > 0) parts.push("median " + stats.median_total_ms + " ms");
    return parts.join(" · ");
}

export function capturesSize(bytes: number): string {
    const mb = bytes / 1048576;
    return mb >= 1024 ? (mb / 1024).toFixed(1) + " GB" : mb.toFixed(1) + " MB";
}

export function capturesLine(listing: RecordingsListing): string {
    const recs = listing.recordings ?? [];
    const shots = listing.screenshots ?? [];
    if (recs.length === 0 && shots.length === 0) return "Screen recordings and screenshots land in";
    const sum = (xs: { bytes: number }[]) => xs.reduce((t, x) => t + Number(x.bytes ?? 0), 0);
    const parts: string[] = [];
    if (recs.length > 0) parts.push(countNoun(recs.length, "screen recording") + " (" + capturesSize(sum(recs)) + ")");
    if (shots.length > 0) parts.push(countNoun(shots.length, "screenshot") + " (" + capturesSize(sum(shots)) + ")");
    return parts.join(" · ");
}

export function deletedText(e: Record<string, unknown>): string | null {
    const count = Number(e.count ?? 0);
    switch (e.what) {
        case "history":
            return "Cleared " + countNoun(count, "dictation") + " from the history.";
        case "note":
            return e.recycled
                ? "Moved that note to the trash. You can put it back from there."
                : "Deleted that note. It could not be recycled, so it is gone for good.";
        case "notes": {
            const failed = Number(e.failed ?? 0);
            const place = count === 0 ? "" : e.recycled ? " to the trash" : " permanently";
            const shortfall = failed === 0 ? "" : " " + countNoun(failed, "file") + " could not be deleted.";
            return "Deleted " + countNoun(count, "note") + place + "." + shortfall;
        }
        default:
            return null;
    }
}

/** A note's file name without its folder and its ".md": the subject of its deliveries. */
export function noteStem(path: string): string {
    const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
    return name.replace(/\.md$/i, "");
}

export function emptyLine(
    filter: LibraryFilter,
    search: string,
    recordChord: string,
    grabChord: string,
): string | null {
    if (filter === "shared") return null;
    const q = search.trim();
    if (q !== "") return "Nothing here matches “" + q + "”.";
    switch (filter) {
        case "note":
            return "No notes yet. Double-tap the hotkey to record one.";
        case "recording":
            return recordChord
                ? "No screen recordings yet. Press " + recordChord + " to record one, and the same chord again to stop."
                : "No screen recordings yet. The recording key is in Settings, under Mode shortcuts; the same chord again stops it.";
        case "screenshot":
            return grabChord
                ? "No screenshots yet. Press " +
                      grabChord +
                      " to grab one — saved grabs appear here, and the ones you annotated can be reopened and edited again."
                : "No screenshots yet. The screenshot key is in Settings, under Mode shortcuts; saved grabs appear here, and the ones you annotated can be reopened and edited again.";
        default:
            return "Nothing recorded yet. Dictate something.";
    }
}
