// The meetings page's state and how engine events move it; the sends stay with the page.
import type { EngineEvent } from "../shared/engine";

export interface MeetingSession {
    id: string;
    dir: string;
    started_at: string;
    ended_at: string | null;
    mode: string;
    has_transcript: boolean;
    has_notes: boolean;
}

export interface MeetingTurn {
    speaker: string;
    t0: number;
    t1: number;
    text: string;
}

export interface MeetingView {
    turns: MeetingTurn[];
    notes: string;
    truncated: boolean;
}

export interface LiveMeeting {
    phase: string;
    elapsed_secs: number;
    segments: number;
}

export interface MeetingsState {
    sessions: MeetingSession[] | null;
    open: string | null;
    views: Record<string, MeetingView>;
    live: LiveMeeting | null;
    refusal: string | null;
    generating: string | null;
}

export const initialMeetings: MeetingsState = {
    sessions: null,
    open: null,
    views: {},
    live: null,
    refusal: null,
    generating: null,
};

/** What the page must send after an event: a fresh list, a meeting's view. */
export interface MeetingsEffects {
    refresh: boolean;
    getMeeting: string | null;
}

export function meetingsOnEvent(s: MeetingsState, e: EngineEvent): [MeetingsState, MeetingsEffects] {
    const none: MeetingsEffects = { refresh: false, getMeeting: null };
    switch (e.type) {
        case "meetings":
            return [{ ...s, sessions: Array.isArray(e.sessions) ? (e.sessions as MeetingSession[]) : [] }, none];
        case "meeting_transcript": {
            const dir = String(e.dir);
            const view: MeetingView = {
                turns: Array.isArray(e.turns) ? (e.turns as MeetingTurn[]) : [],
                notes: typeof e.notes === "string" ? e.notes : "",
                truncated: e.truncated === true,
            };
            return [{ ...s, views: { ...s.views, [dir]: view } }, none];
        }
        case "meeting":
            if (e.phase === "stopped")
                return [
                    { ...s, live: null },
                    { refresh: true, getMeeting: String(e.dir) },
                ];
            return [
                {
                    ...s,
                    live: {
                        phase: String(e.phase),
                        elapsed_secs: Number(e.elapsed_secs) || 0,
                        segments: Number(e.segments) || 0,
                    },
                },
                none,
            ];
        case "meeting_notes":
            return [
                { ...s, generating: null },
                { refresh: true, getMeeting: String(e.dir) },
            ];
        case "error": {
            const message = String(e.message ?? "");
            if (message.startsWith("meeting:")) return [{ ...s, refusal: message }, none];
            if (message.startsWith("notes:")) return [{ ...s, generating: null, refusal: message }, none];
            return [s, none];
        }
        default:
            return [s, none];
    }
}

export function isRecording(live: LiveMeeting | null): boolean {
    return live !== null && (live.phase === "starting" || live.phase === "recording");
}

export function isFinalizing(live: LiveMeeting | null): boolean {
    return live !== null && live.phase === "finalizing";
}

export function speakerClass(speaker: string): string {
    if (speaker === "me") return "meeting-speaker meeting-speaker-me";
    if (speaker.startsWith("them")) return "meeting-speaker meeting-speaker-them";
    return "meeting-speaker";
}

export function speakerLabel(speaker: string): string {
    if (speaker === "me") return "Me";
    if (speaker === "them") return "Them";
    const chars = [...speaker];
    return chars.length === 0 ? "" : chars[0].toUpperCase() + chars.slice(1).join("");
}

export function formatMeetingTime(time: string): string {
    const d = new Date(time);
    if (typeof time !== "string" || time === "" || Number.isNaN(d.getTime())) return time;
    return d.toLocaleString(undefined, {
        weekday: "short",
        day: "numeric",
        month: "short",
        hour: "2-digit",
        minute: "2-digit",
    });
}

export type NoteBlock = { kind: "heading" | "item" | "para"; text: string };

/** Turns the notes text into headings, items and paragraphs; comments and blank lines go. */
export function noteBlocks(text: string): NoteBlock[] {
    const out: NoteBlock[] = [];
    for (const line of text.split(/\r?\n/)) {
        if (line.startsWith("<!--")) continue;
        if (line.startsWith("## ")) out.push({ kind: "heading", text: line.slice(3) });
        else if (line.startsWith("- ")) out.push({ kind: "item", text: "• " + line.slice(2) });
        else if (line.trim() === "") continue;
        else out.push({ kind: "para", text: line });
    }
    return out;
}
