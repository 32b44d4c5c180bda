// What a recording or screenshot card shows: the display state of a recording and its
// transcript job, and the labels of a job, a share and a share dialog's preview.

export interface Recording {
    path: string;
    at: string;
    bytes: number;
    size_label: string;
    duration_ms: number | null;
    duration_label: string | null;
    width: number | null;
    height: number | null;
    audio: boolean;
    transcript: string | null;
    title: string | null;
    summary: string | null;
    summary_reason: string | null;
    turns: number | null;
}

export interface Screenshot {
    path: string;
    at: string;
    bytes: number;
    size_label: string;
    width: number | null;
    height: number | null;
    reeditable: boolean;
}

export interface RecordingJob {
    phase: "transcribing" | "summarising";
    done: number;
    total: number;
}

export interface ShareProgress {
    sent: number;
    total: number;
}

export const RECORDING_TITLE_MAX = 60;
export const NO_SUMMARY_YET = "No summary has been written for this recording yet.";

export type RecordingState =
    | { kind: "working"; job: RecordingJob }
    | { kind: "audio-lost"; reason: string }
    | { kind: "no-audio" }
    | { kind: "summarised" }
    | { kind: "no-speech" }
    | { kind: "unsummarised"; reason: string }
    | { kind: "untranscribed" };

export function recordingState(r: Recording, job: RecordingJob | undefined): RecordingState {
    if (job) return { kind: "working", job };
    if (!r.audio && !r.transcript)
        return r.summary_reason ? { kind: "audio-lost", reason: r.summary_reason } : { kind: "no-audio" };
    if (r.transcript) {
        if (r.summary) return { kind: "summarised" };
        if (r.turns === 0) return { kind: "no-speech" };
        return { kind: "unsummarised", reason: r.summary_reason ?? NO_SUMMARY_YET };
    }
    return { kind: "untranscribed" };
}

const percent = (done: number, total: number) => Math.min(99, Math.floor((done / total) * 100));

export function jobLabel(job: RecordingJob): string {
    if (job.phase === "summarising") return "Writing the summary…";
    if (job.total <= 0) return "Transcribing…";
    return "Transcribing… " + percent(job.done, job.total) + "%";
}

export function shareProgressLabel(p: ShareProgress | null | undefined): string {
    if (!p || p.total <= 0) return "Sharing…";
    return "Uploading " + percent(p.sent, p.total) + "%";
}

export function recordingPreview(r: Recording): string {
    return r.duration_label ? r.size_label + ", " + r.duration_label : r.size_label;
}

/** "1920×1080", or nothing when a side is unknown or 0. */
export function pictureSize(width: number | null, height: number | null): string | null {
    return width && height ? width + "×" + height : null;
}

/** The rename label: how many characters are left once the name nears the limit. */
export function renameLabel(entered: string): string {
    const base = "What this recording is called";
    if (entered.length <= RECORDING_TITLE_MAX - 15) return base;
    return base + " — " + (RECORDING_TITLE_MAX - entered.length) + " characters left";
}
