// A listed screen recording as the shell's listing gives it: a 3:07, 48.2 MB 1080p video with
// its sound track and nothing transcribed yet, unless `extra` says otherwise.
import type { Recording } from "../src/library/captures";

export const recordingEntry = (extra: Partial<Recording> = {}): Recording => ({
    path: "/a.mp4",
    at: "",
    bytes: 0,
    size_label: "48.2 MB",
    duration_ms: 187000,
    duration_label: "3:07",
    width: 1920,
    height: 1080,
    audio: true,
    transcript: null,
    title: null,
    summary: null,
    summary_reason: null,
    turns: null,
    ...extra,
});
