// The Meetings tab: record and stop, the running meeting's progress, the sessions with their
// transcripts and notes.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { sendCoreQuietly, useEngineEvents } from "../shared/core";
import { type EngineEvent } from "../shared/engine";
import { formatDuration } from "../shared/meter";
import {
    formatMeetingTime,
    initialMeetings,
    isFinalizing,
    isRecording,
    type MeetingsState,
    meetingsOnEvent,
    noteBlocks,
    speakerClass,
    speakerLabel,
} from "./model";

type Action = { event: EngineEvent } | { open: string } | { generate: string };

function reduce(s: MeetingsState, a: Action): MeetingsState {
    if ("event" in a) return meetingsOnEvent(s, a.event)[0];
    if ("open" in a) return { ...s, open: a.open, refusal: null };
    return { ...s, generating: a.generate, refusal: null };
}

const refresh = () => sendCoreQuietly({ type: "list_meetings" });

export function MeetingNotes({ text }: { text: string }) {
    return (
        <div class="meeting-notes">
            {noteBlocks(text).map((b, i) =>
                b.kind === "heading" ? (
                    <h3 key={i}>{b.text}</h3>
                ) : b.kind === "item" ? (
                    <p key={i} class="meeting-note-item">
                        {b.text}
                    </p>
                ) : (
                    <p key={i}>{b.text}</p>
                ),
            )}
        </div>
    );
}

export function MeetingsPage({ ready }: { ready: boolean }) {
    const [s, dispatch] = useReducer(reduce, initialMeetings);
    const state = useRef(s);
    state.current = s;

    useEngineEvents((p) => {
        const [, effects] = meetingsOnEvent(state.current, p);
        dispatch({ event: p });
        if (effects.refresh) refresh();
        if (effects.getMeeting !== null) sendCoreQuietly({ type: "get_meeting", dir: effects.getMeeting });
    });

    useEffect(() => {
        if (ready) refresh();
    }, [ready]);

    const recording = isRecording(s.live);
    const finalizing = isFinalizing(s.live);

    const openSession = (dir: string) => {
        dispatch({ open: dir });
        sendCoreQuietly({ type: "get_meeting", dir });
    };

    return (
        <section class="panel">
            <div class="row meeting-toolbar">
                <button
                    class={recording ? "meeting-record meeting-record-on" : "meeting-record"}
                    disabled={!ready || finalizing}
                    onClick={() => sendCoreQuietly({ type: recording ? "stop_meeting" : "start_meeting" })}
                >
                    {recording ? "Stop meeting" : finalizing ? "Finalizing…" : "Record meeting"}
                </button>
                {s.live && (
                    <span class="note meeting-live">
                        {finalizing
                            ? "finalizing — " + s.live.segments + " lines transcribed"
                            : formatDuration(s.live.elapsed_secs) + " · " + s.live.segments + " lines transcribed"}
                    </span>
                )}
                <span class="meeting-toolbar-gap" />
                <button disabled={!ready} onClick={refresh}>
                    Refresh
                </button>
            </div>
            {s.refusal !== null && <p class="note history-refusal">{s.refusal}</p>}
            {s.sessions === null ? (
                <p class="note">{ready ? "Reading the sessions…" : "Waiting for the core…"}</p>
            ) : s.sessions.length === 0 ? (
                <p class="note">
                    No meetings yet. Record one with the button above, the meeting mode key, or the tray.
                </p>
            ) : (
                <div class="meeting-list">
                    {s.sessions.map((m) => {
                        const isOpen = s.open === m.dir;
                        const view = s.views[m.dir];
                        return (
                            <div
                                key={m.dir}
                                class={"history-row history-card meeting-row" + (isOpen ? " meeting-row-open" : "")}
                                onClick={() => openSession(m.dir)}
                            >
                                <div class="history-meta">
                                    <span class="history-time">{formatMeetingTime(m.started_at)}</span>
                                    {m.mode && <span class="history-tag history-tag-note">{m.mode}</span>}
                                    {m.has_notes && <span class="history-tag meeting-tag-notes">notes</span>}
                                    {!m.ended_at && !recording && !finalizing && (
                                        <span class="history-tag meeting-tag-unfinished">unfinished</span>
                                    )}
                                </div>
                                {isOpen && (
                                    <div class="meeting-detail" onClick={(e) => e.stopPropagation()}>
                                        {!view ? (
                                            <p class="note">Reading the transcript…</p>
                                        ) : view.turns.length === 0 ? (
                                            <p class="note">No speech was transcribed in this session.</p>
                                        ) : (
                                            <div class="meeting-transcript">
                                                {view.turns.map((t, i) => (
                                                    <p key={i} class="meeting-turn">
                                                        <span class="meeting-stamp">{formatDuration(t.t0)}</span>
                                                        <span class={speakerClass(t.speaker)}>
                                                            {speakerLabel(t.speaker)}
                                                        </span>
                                                        <span class="meeting-text">{t.text}</span>
                                                    </p>
                                                ))}
                                                {view.truncated && (
                                                    <p class="note">
                                                        … shown up to the reply bound; transcript.md has the rest.
                                                    </p>
                                                )}
                                            </div>
                                        )}
                                        {view && view.notes !== "" ? (
                                            <MeetingNotes text={view.notes} />
                                        ) : view && view.turns.length > 0 ? (
                                            <p class="note">No notes yet.</p>
                                        ) : null}
                                        <div class="row meeting-actions">
                                            <button
                                                disabled={
                                                    !ready || s.generating === m.dir || !view || view.turns.length === 0
                                                }
                                                onClick={() => {
                                                    dispatch({ generate: m.dir });
                                                    sendCoreQuietly({ type: "regenerate_notes", dir: m.dir });
                                                }}
                                            >
                                                {s.generating === m.dir
                                                    ? "Generating…"
                                                    : view && view.notes !== ""
                                                      ? "Regenerate notes"
                                                      : "Generate notes"}
                                            </button>
                                        </div>
                                        <p class="note path history-path">{m.dir}</p>
                                    </div>
                                )}
                            </div>
                        );
                    })}
                </div>
            )}
        </section>
    );
}
