// Screen recording and screenshot cards of the library: a click plays the recording or opens
// the picture; the recording's card carries its transcript work and its name.
import { useEffect, useRef, useState } from "preact/hooks";
import { formatClockTime } from "../shared/dates";
import {
    jobLabel,
    pictureSize,
    type Recording,
    type RecordingJob,
    RECORDING_TITLE_MAX,
    recordingState,
    renameLabel,
    type Screenshot,
    shareProgressLabel,
    type ShareProgress,
} from "./captures";
import { cardActivation, ShareBadge, type SharedMark } from "./rows";

export interface RecordingRowProps {
    recording: Recording;
    play: () => void;
    reveal: () => void;
    share: () => void;
    transcribe: () => void;
    summarise: () => void;
    openTranscript: () => void;
    rename: (title: string) => void;
    job: RecordingJob | undefined;
    sharing: boolean;
    progress: ShareProgress | null;
    mark: SharedMark | undefined;
}

const UNFINISHED =
    "This file does not say how long it is, which usually means it was never finished properly. It may not play.";

export function RecordingRow(p: RecordingRowProps) {
    const r = p.recording;
    const state = recordingState(r, p.job);
    const [entered, setEntered] = useState<string | null>(null);
    const field = useRef<HTMLInputElement>(null);
    const renaming = entered !== null;
    useEffect(() => {
        if (renaming) field.current?.focus();
    }, [renaming]);
    const when = formatClockTime(r.at);
    const size = pictureSize(r.width, r.height);
    const submit = (e: Event) => {
        e.preventDefault();
        const title = (entered ?? "").trim();
        if (title === "") return;
        setEntered(null);
        p.rename(title);
    };
    const line = (text: string) => <p class="note history-rec-unknown">{text}</p>;
    return (
        <li>
            <div
                class="history-row history-card"
                aria-label={r.title ? "Play “" + r.title + "”" : "Play the recording from " + when}
                {...cardActivation(p.play, "group")}
            >
                <div class="history-meta">
                    <span class="history-time">{when}</span>
                    <span class="history-tag history-tag-recording">recording</span>
                    {r.duration_label !== null ? (
                        <span class="history-cost history-rec-length">{r.duration_label}</span>
                    ) : (
                        <span class="history-cost history-rec-length history-rec-unknown">length unknown</span>
                    )}
                    <span class="history-cost">{r.size_label}</span>
                    {size !== null && <span class="history-cost">{size}</span>}
                    <ShareBadge mark={p.mark} />
                    <span class="history-chip" aria-hidden="true">
                        Click to play
                    </span>
                </div>
                {r.title && !renaming && <div class="history-rec-title">{r.title}</div>}
                {renaming && (
                    <form class="history-rec-rename" onSubmit={submit}>
                        <label class="note" for={"rename-" + r.path}>
                            {renameLabel(entered)}
                        </label>
                        <input
                            id={"rename-" + r.path}
                            ref={field}
                            value={entered}
                            maxLength={RECORDING_TITLE_MAX}
                            onInput={(e) => setEntered((e.target as HTMLInputElement).value)}
                            onKeyDown={(e) => {
                                if (e.key !== "Escape") return;
                                // Closes the form only: nothing else in the window sees this key.
                                e.preventDefault();
                                e.stopPropagation();
                                setEntered(null);
                            }}
                        />
                        <button type="submit" disabled={entered.trim() === ""}>
                            Save the name
                        </button>
                        <button type="button" onClick={() => setEntered(null)}>
                            Cancel
                        </button>
                    </form>
                )}
                {state.kind === "summarised" && <div class="history-text history-rec-summary">{r.summary}</div>}
                {state.kind === "no-audio" && line("No microphone was recorded, so there is no transcript.")}
                {(state.kind === "audio-lost" || state.kind === "unsummarised") && line(state.reason)}
                {state.kind === "no-speech" &&
                    line("Nothing was said in this recording, so there is no summary to write.")}
                {r.duration_label === null && line(UNFINISHED)}
                <p class="note path history-path">{r.path}</p>
                <div class="history-actions history-actions-shown">
                    <Action label="Play" run={p.play} />
                    {state.kind === "untranscribed" && <Action label="Transcribe" run={p.transcribe} />}
                    {state.kind === "working" && (
                        <button class="history-copy history-rec-action" disabled>
                            {jobLabel(state.job)}
                        </button>
                    )}
                    {r.transcript && <Action label="Transcript" run={p.openTranscript} />}
                    {state.kind === "unsummarised" && <Action label="Summarise" run={p.summarise} />}
                    {r.transcript && !renaming && <Action label="Rename" run={() => setEntered(r.title ?? "")} />}
                    <Action label="Show in folder" run={p.reveal} />
                    <button class="history-copy history-rec-action" disabled={p.sharing} onClick={p.share}>
                        {p.sharing ? shareProgressLabel(p.progress) : "Share a link"}
                    </button>
                </div>
            </div>
        </li>
    );
}

export interface ScreenshotRowProps {
    screenshot: Screenshot;
    open: () => void;
    reveal: () => void;
    reedit: () => void;
    share: () => void;
    sharing: boolean;
    mark: SharedMark | undefined;
}

export function ScreenshotRow(p: ScreenshotRowProps) {
    const s = p.screenshot;
    const when = formatClockTime(s.at);
    const size = pictureSize(s.width, s.height);
    return (
        <li>
            <div
                class="history-row history-card"
                aria-label={
                    s.reeditable
                        ? "Reopen the screenshot from " + when + " for editing"
                        : "Open the screenshot from " + when
                }
                {...cardActivation(s.reeditable ? p.reedit : p.open, "group")}
            >
                <div class="history-meta">
                    <span class="history-time">{when}</span>
                    <span class="history-tag history-tag-recording">screenshot</span>
                    <span class="history-cost">{s.size_label}</span>
                    {size !== null && <span class="history-cost">{size}</span>}
                    <ShareBadge mark={p.mark} />
                    <span class="history-chip" aria-hidden="true">
                        {s.reeditable ? "Click to re-edit" : "Click to open"}
                    </span>
                </div>
                <p class="note path history-path">{s.path}</p>
                <div class="history-actions history-actions-shown">
                    {s.reeditable && <Action label="Re-edit" run={p.reedit} />}
                    <Action label="Open" run={p.open} />
                    <Action label="Show in folder" run={p.reveal} />
                    <button class="history-copy history-rec-action" disabled={p.sharing} onClick={p.share}>
                        {p.sharing ? "Sharing…" : "Share"}
                    </button>
                </div>
            </div>
        </li>
    );
}

function Action({ label, run }: { label: string; run: () => void }) {
    return (
        <button class="history-copy history-rec-action" onClick={run}>
            {label}
        </button>
    );
}
