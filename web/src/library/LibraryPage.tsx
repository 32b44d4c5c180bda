// The Library tab: everything the engine and the shell have kept on this machine, newest first
// and grouped by day, with filters, search, charts, sharing, export and the two clearings.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions, type DesktopCommand } from "../bridge";
import { accountView, readAccount } from "../shared/account";
import { useArmed } from "../shared/controls";
import { chordLabel, CORE_TAKE_FAILED, modeKeyOf, sendCore, sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, type EngineEvent, isEvent } from "../shared/engine";
import { viewActiveTeam } from "../shared/theme";
import { RecordingRow, ScreenshotRow } from "./CaptureRows";
import { type RecordingJob, recordingPreview } from "./captures";
import { DictationCharts } from "./DictationCharts";
import { lastHistory } from "./historyCache";
import {
    capturesLine,
    countNoun,
    deletedText,
    type Dictation,
    emptyLine,
    groupByDay,
    type HistoryEvent,
    type HistoryNote,
    LIBRARY_FILTERS,
    type LibraryFilter,
    libraryRows,
    noteStem,
    RECORD_SAVED_MARKER,
    type RecordingsListing,
    type Stats,
    statsLine,
} from "./model";
import { type Delivery, DictationRow, type NoteBody, NoteRow, type SharedMark, useCopyState } from "./rows";
import { type PendingShare, type ShareAnswer, ShareDialog, type Team } from "./ShareDialog";
import { libraryRevokeNotice, type Notice, readShareResult, type Result } from "./share";
import { SharedLinksPanel } from "./SharedLinksPanel";

type Armed = { what: "note"; path: string } | { what: "history" } | { what: "notes" };

interface Integration {
    name: string;
    trigger?: string;
    events?: string[];
    problem?: string | null;
}

function chordFor(config: ConfigEvent, mode: string): string {
    const key = modeKeyOf(config, mode);
    return key ? chordLabel((config.hotkey ?? "") + "+" + key) : "";
}

export function LibraryPage({ ready }: { ready: boolean }) {
    // Drawn from the last answer at once; the answer to this opening's own ask replaces it.
    const [history, setHistory] = useState<HistoryEvent | null>(() => lastHistory.value);
    const [listing, setListing] = useState<RecordingsListing | null>(null);
    const [listingError, setListingError] = useState<string | null>(null);
    const [stats, setStats] = useState<Stats | null>(null);
    const [filter, setFilter] = useState<LibraryFilter>("all");
    const [search, setSearch] = useState("");
    const requested = useRef(false);
    const [pendingShare, setPendingShare] = useState<PendingShare | null>(null);
    const [sharingPath, setSharingPath] = useState<string | null>(null);
    const sharingRef = useRef<string | null>(null);
    const [shareProgress, setShareProgress] = useState<{ sent: number; total: number } | null>(null);
    const [link, setLink] = useState<{ id: string; url: string; detail: string } | null>(null);
    const [shareNotice, setShareNotice] = useState<Notice | null>(null);
    const [orphan, setOrphan] = useState<string | null>(null);
    const [sharedPaths, setSharedPaths] = useState<Record<string, SharedMark>>({});
    const [teams, setTeams] = useState<Team[] | null>(null);
    const activeTeam = viewActiveTeam();
    const [noteBodies, setNoteBodies] = useState<Record<string, NoteBody>>({});
    const pendingNotePath = useRef<string | null>(null);
    const [armed, setArmed] = useArmed<Armed>();
    const [deleteOutcome, setDeleteOutcome] = useState<string | null>(null);
    const [deleteRefusal, setDeleteRefusal] = useState<string | null>(null);
    const [exportedPath, setExportedPath] = useState<string | null>(null);
    const [exportRefusal, setExportRefusal] = useState<string | null>(null);
    const [noteIntegrations, setNoteIntegrations] = useState<Integration[]>([]);
    const [chords, setChords] = useState({ record: "", grab: "" });
    const [deliveries, setDeliveries] = useState<Record<string, Delivery>>({});
    const [jobs, setJobs] = useState<Record<string, RecordingJob>>({});
    const linkCopy = useCopyState();
    const alive = useRef(true);

    const reloadListing = () => {
        setListingError(null);
        invoke<RecordingsListing>("list_recordings").then(
            (l) => {
                if (alive.current && l) setListing(l);
            },
            (e) => {
                if (alive.current) setListingError("recordings: " + errorText(e));
            },
        );
    };
    const refresh = () => {
        requested.current = true;
        sendCoreQuietly({ type: "get_history" });
        sendCoreQuietly({ type: "get_stats" });
        reloadListing();
    };
    const fileCommand = (cmd: DesktopCommand, args?: Record<string, unknown>) => {
        setListingError(null);
        invoke(cmd, args).catch((e) => {
            if (alive.current) setListingError(errorText(e));
        });
    };

    const onEvent = (e: EngineEvent) => {
        const result = (e.result ?? {}) as Result;
        const message = typeof e.message === "string" ? e.message : "";
        switch (e.type) {
            case "history":
                setHistory(e as unknown as HistoryEvent);
                break;
            case "stats":
                setStats((e.stats ?? null) as Stats | null);
                break;
            case "account":
                accountView.value = readAccount(e);
                break;
            case "share_progress":
                setShareProgress({ sent: Number(e.sent ?? 0), total: Number(e.total ?? 0) });
                break;
            case "shared": {
                setShareProgress(null);
                const account = accountView.value;
                const read = readShareResult(result, account?.tokenSource ?? null, account?.mode ?? null);
                const path = sharingRef.current;
                sharingRef.current = null;
                if (path !== null && result.outcome === "ready")
                    setSharedPaths((m) => ({
                        ...m,
                        [path]: { id: String(result.id), expiresAt: String(result.expires_at ?? "") },
                    }));
                setSharingPath(null);
                setLink(read.link);
                setShareNotice(read.notice);
                setOrphan(read.orphan);
                break;
            }
            case "teams":
                if (result.outcome === "ready") setTeams((result.organizations ?? []) as Team[]);
                break;
            case "share_revoked":
                setOrphan(null);
                if (typeof result.id === "string") {
                    const id = result.id;
                    setSharedPaths((m) => Object.fromEntries(Object.entries(m).filter(([, v]) => v.id !== id)));
                }
                setShareNotice(libraryRevokeNotice(result));
                break;
            case "config": {
                sendCoreQuietly({ type: "get_account" });
                const c = e as ConfigEvent;
                const list = (Array.isArray(c.integrations) ? c.integrations : []) as Integration[];
                setNoteIntegrations(list.filter((i) => !i.problem && (i.events ?? []).includes("note")));
                setChords({ record: chordFor(c, "video"), grab: chordFor(c, "grab") });
                break;
            }
            case "delivery":
                setDeliveries((d) => ({
                    ...d,
                    [String(e.subject)]: {
                        integration: String(e.integration ?? ""),
                        outcome: String(e.outcome ?? ""),
                        detail: typeof e.detail === "string" ? e.detail : undefined,
                    },
                }));
                break;
            case "note":
            case "transcript":
                refresh();
                break;
            case "exported":
                setExportedPath(String(e.path ?? ""));
                setExportRefusal(null);
                break;
            case "note_body": {
                const note = e.note as HistoryNote;
                setNoteBodies((b) => ({ ...b, [note.path]: { note } }));
                if (pendingNotePath.current === note.path) pendingNotePath.current = null;
                break;
            }
            case "deleted":
                setDeleteOutcome(deletedText(e));
                setDeleteRefusal(null);
                setArmed(null);
                setNoteBodies({});
                refresh();
                break;
            case "capture_progress":
                if (typeof e.video === "string") {
                    const video = e.video;
                    setJobs((j) => ({
                        ...j,
                        [video]: {
                            phase: e.phase === "summarising" ? "summarising" : "transcribing",
                            done: Number(e.done ?? 0),
                            total: Number(e.total ?? 0),
                        },
                    }));
                }
                break;
            case "capture_transcript":
            case "recording_notes":
                if (typeof e.video === "string") {
                    const video = e.video;
                    setJobs((j) => Object.fromEntries(Object.entries(j).filter(([k]) => k !== video)));
                }
                reloadListing();
                break;
            case "error":
                if (message.startsWith("export:")) setExportRefusal(message);
                else if (message.startsWith("delete:")) {
                    setDeleteRefusal(message);
                    setArmed(null);
                } else if (message.startsWith("note:") && pendingNotePath.current !== null) {
                    const path = pendingNotePath.current;
                    pendingNotePath.current = null;
                    setNoteBodies((b) => ({ ...b, [path]: { error: message } }));
                } else if (message.startsWith("recording:")) {
                    setJobs({});
                    reloadListing();
                    setListingError(message);
                }
                break;
        }
    };
    const handler = useRef(onEvent);
    handler.current = onEvent;

    useEffect(() => {
        alive.current = true;
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (isEvent(p)) handler.current(p);
        });
        sendCoreQuietly({ type: "get_account" });
        reloadListing();
        subs.listen("core://log", (line) => {
            if (typeof line === "string" && line.includes(RECORD_SAVED_MARKER)) reloadListing();
        });
        return () => {
            alive.current = false;
            subs.close();
        };
    }, []);

    useEffect(() => {
        if (ready && !requested.current) {
            refresh();
            sendCoreQuietly({ type: "get_config" });
        }
        // eslint-disable-next-line react-hooks/exhaustive-deps -- at most once per opening
    }, [ready]);

    const confirm = (command: "clear_history" | "clear_notes" | "delete_note", path?: string) => {
        setArmed(null);
        setDeleteOutcome(null);
        setDeleteRefusal(null);
        sendCoreQuietly(path === undefined ? { type: command } : { type: command, path });
    };
    const startShare = (a: ShareAnswer) => {
        const p = pendingShare;
        if (!p) return;
        setPendingShare(null);
        setSharingPath(p.path);
        sharingRef.current = p.path;
        setLink(null);
        setShareNotice(null);
        setOrphan(null);
        setShareProgress(null);
        sendCore({
            type: "share",
            kind: p.kind,
            path: p.path,
            title: a.title,
            expires_in_days: a.days,
            visibility: a.visibility,
            organization_id: a.organization_id,
            recipients: a.recipients,
        }).catch(() => {
            setSharingPath(null);
            setShareNotice({ tone: "warn", text: CORE_TAKE_FAILED });
        });
    };
    const startJob = (path: string, phase: RecordingJob["phase"]) => {
        setListingError(null);
        setJobs((j) => ({ ...j, [path]: { phase, done: 0, total: 0 } }));
        sendCoreQuietly({ type: phase === "transcribing" ? "capture_transcript" : "recording_notes", path });
    };
    const readNote = (path: string) => {
        pendingNotePath.current = path;
        setNoteBodies((b) => ({ ...b, [path]: "pending" }));
        sendCoreQuietly({ type: "get_note", path });
    };

    const rows = libraryRows(history, listing, filter, search);
    const groups = groupByDay(rows);
    const shownDictations = rows.filter((r) => r.kind === "dictation").map((r) => r.item as Dictation);
    const stat = statsLine(stats);
    const sendTargets = (path: string): string[] => {
        const d = deliveries[noteStem(path)];
        return noteIntegrations
            .filter((i) => i.trigger === "manual" || (d?.outcome === "failed" && d.integration === i.name))
            .map((i) => i.name);
    };
    const totalEntries = history?.total_entries ?? 0;
    const totalNotes = history?.total_notes ?? 0;
    const empty = history !== null && rows.length === 0 ? emptyLine(filter, search, chords.record, chords.grab) : null;

    return (
        <section class="panel library">
            {stat !== null && <p class="note history-stats">{stat}</p>}
            {listing && (
                <p class="note history-stats history-captures">
                    {capturesLine(listing)} <span class="path">{listing.recordings_dir}</span>{" "}
                    <button onClick={() => fileCommand("open_captures_dir")}>Open recordings</button>{" "}
                    <span class="path">{listing.screenshots_dir}</span>{" "}
                    <button onClick={() => fileCommand("open_screenshots_dir")}>Open screenshots</button>
                </p>
            )}
            <div class="row history-toolbar">
                {LIBRARY_FILTERS.map((f) => (
                    <button
                        key={f.value}
                        class={"history-filter" + (f.value === filter ? " on" : "")}
                        aria-pressed={f.value === filter}
                        onClick={() => setFilter(f.value)}
                    >
                        {f.label}
                    </button>
                ))}
                <input
                    type="search"
                    class="history-search"
                    placeholder="Search transcripts and files"
                    aria-label="Search transcripts and files"
                    value={search}
                    disabled={history === null || filter === "shared"}
                    onInput={(e) => setSearch((e.target as HTMLInputElement).value)}
                />
                <button
                    disabled={!ready}
                    onClick={() => {
                        setExportedPath(null);
                        setExportRefusal(null);
                        sendCoreQuietly({ type: "export_history" });
                    }}
                >
                    Export everything
                </button>
                <button disabled={!ready} onClick={refresh}>
                    Refresh
                </button>
            </div>
            {exportedPath !== null && <p class="note history-exported">{"Exported everything to " + exportedPath}</p>}
            {exportRefusal !== null && <p class="note history-refusal">{exportRefusal}</p>}
            {listingError !== null && <p class="note history-refusal">{listingError}</p>}
            {pendingShare && (
                <ShareDialog
                    pending={pendingShare}
                    teams={teams}
                    activeTeam={activeTeam}
                    busy={sharingPath === pendingShare.path}
                    cancel={() => setPendingShare(null)}
                    share={startShare}
                />
            )}
            {sharingPath !== null && shareProgress !== null && (
                <p class="note history-share-progress" role="status">
                    {"Uploading… " + progressText(shareProgress)}
                </p>
            )}
            {link && (
                <div class="history-link">
                    <p class="note">{link.detail}</p>
                    <input
                        readOnly
                        value={link.url}
                        aria-label="The share link"
                        onFocus={(e) => (e.target as HTMLInputElement).select()}
                    />
                    <div class="row">
                        <button class="primary" onClick={() => void linkCopy.copy(link.url)}>
                            Copy link
                        </button>
                        <button onClick={() => setLink(null)}>Done</button>
                        <span class="note" role="status">
                            {linkCopy.state === "done"
                                ? "Copied"
                                : linkCopy.state === "error"
                                  ? "Nothing was copied"
                                  : ""}
                        </span>
                    </div>
                </div>
            )}
            {shareNotice && <p class={shareNotice.tone}>{shareNotice.text}</p>}
            {orphan !== null && (
                <div class="row history-orphan">
                    <button onClick={() => sendCoreQuietly({ type: "revoke_share", id: orphan })}>
                        Delete the uploaded files
                    </button>
                    <span class="note">
                        Or leave them — they expire on their own, and no link was ever made for them.
                    </span>
                </div>
            )}
            {history === null && <p class="note">{ready ? "Reading the history…" : "Waiting for the core…"}</p>}
            {empty !== null && <p class="note history-empty-state">{empty}</p>}
            {filter !== "shared" && <DictationCharts entries={shownDictations} />}
            {filter === "shared" && <SharedLinksPanel />}
            {rows.length > 0 && (
                <ol class="history-list">
                    {groups.map((g) => (
                        <li class="history-group" key={g.key}>
                            <h3 class="history-day">{g.heading}</h3>
                            <ol class="history-day-rows">
                                {g.rows.map((r, i) =>
                                    r.kind === "dictation" ? (
                                        <DictationRow key={r.at + ":" + i} d={r.item} />
                                    ) : r.kind === "note" ? (
                                        <NoteRow
                                            key={r.at + ":" + i}
                                            note={r.item}
                                            body={noteBodies[r.item.path]}
                                            read={() => readNote(r.item.path)}
                                            armed={armed?.what === "note" && armed.path === r.item.path}
                                            arm={() => setArmed({ what: "note", path: r.item.path })}
                                            disarm={() => setArmed(null)}
                                            remove={() => confirm("delete_note", r.item.path)}
                                            delivery={deliveries[noteStem(r.item.path)]}
                                            share={() =>
                                                setPendingShare({
                                                    kind: "note",
                                                    path: r.item.path,
                                                    preview: r.item.text,
                                                })
                                            }
                                            sharing={sharingPath === r.item.path}
                                            mark={sharedPaths[r.item.path]}
                                            targets={sendTargets(r.item.path)}
                                            send={(name) =>
                                                sendCoreQuietly({
                                                    type: "send_to_integration",
                                                    name,
                                                    path: r.item.path,
                                                })
                                            }
                                        />
                                    ) : r.kind === "recording" ? (
                                        <RecordingRow
                                            key={r.item.path}
                                            recording={r.item}
                                            play={() => fileCommand("open_recording", { path: r.item.path })}
                                            reveal={() => fileCommand("reveal_recording", { path: r.item.path })}
                                            openTranscript={() =>
                                                fileCommand("open_transcript", { path: r.item.transcript ?? "" })
                                            }
                                            transcribe={() => startJob(r.item.path, "transcribing")}
                                            summarise={() => startJob(r.item.path, "summarising")}
                                            rename={(title) => {
                                                setListingError(null);
                                                sendCoreQuietly({ type: "rename_recording", path: r.item.path, title });
                                            }}
                                            share={() =>
                                                setPendingShare({
                                                    kind: "video",
                                                    path: r.item.path,
                                                    preview: recordingPreview(r.item),
                                                })
                                            }
                                            job={jobs[r.item.path]}
                                            sharing={sharingPath === r.item.path}
                                            progress={sharingPath === r.item.path ? shareProgress : null}
                                            mark={sharedPaths[r.item.path]}
                                        />
                                    ) : (
                                        <ScreenshotRow
                                            key={r.item.path}
                                            screenshot={r.item}
                                            open={() => fileCommand("open_recording", { path: r.item.path })}
                                            reveal={() => fileCommand("reveal_recording", { path: r.item.path })}
                                            reedit={() => fileCommand("capture_reopen", { path: r.item.path })}
                                            share={() =>
                                                setPendingShare({ kind: "screengrab", path: r.item.path, preview: "" })
                                            }
                                            sharing={sharingPath === r.item.path}
                                            mark={sharedPaths[r.item.path]}
                                        />
                                    ),
                                )}
                            </ol>
                        </li>
                    ))}
                </ol>
            )}
            {history !== null && (
                <>
                    <p class="note path">{history.path}</p>
                    <div class="history-danger">
                        {deleteOutcome !== null && <p class="note history-outcome">{deleteOutcome}</p>}
                        {deleteRefusal !== null && <p class="note history-refusal">{deleteRefusal}</p>}
                        <div class="row">
                            <DangerConfirm
                                label="Clear dictation history"
                                question={
                                    "Delete " +
                                    countNoun(totalEntries, "dictation") +
                                    " from the history? The file stays; everything in it goes. Unlike a note, this one cannot be put back."
                                }
                                confirmLabel={"Delete " + countNoun(totalEntries, "dictation")}
                                disabled={!ready || totalEntries <= 0}
                                armed={armed?.what === "history"}
                                arm={() => setArmed({ what: "history" })}
                                disarm={() => setArmed(null)}
                                go={() => confirm("clear_history")}
                            />
                            <DangerConfirm
                                label="Delete all notes"
                                question={
                                    "Delete " +
                                    countNoun(totalNotes, "note") +
                                    " from disk? They go to the trash, so you can put them back from there."
                                }
                                confirmLabel={"Delete " + countNoun(totalNotes, "note")}
                                disabled={!ready || totalNotes <= 0}
                                armed={armed?.what === "notes"}
                                arm={() => setArmed({ what: "notes" })}
                                disarm={() => setArmed(null)}
                                go={() => confirm("clear_notes")}
                            />
                        </div>
                    </div>
                </>
            )}
        </section>
    );
}

function progressText(p: { sent: number; total: number }): string {
    if (p.total <= 0) return "";
    return Math.floor((p.sent / p.total) * 100) + "% of " + (p.total / 1048576).toFixed(1) + " MB";
}

function DangerConfirm(props: {
    label: string;
    question: string;
    confirmLabel: string;
    disabled: boolean;
    armed: boolean;
    arm: () => void;
    disarm: () => void;
    go: () => void;
}) {
    if (!props.armed)
        return (
            <button class="danger" disabled={props.disabled} onClick={props.arm}>
                {props.label}
            </button>
        );
    return (
        <div class="danger-armed">
            <span class="danger-question">{props.question}</span>
            <button class="danger danger-go" onClick={props.go}>
                {props.confirmLabel}
            </button>
            <button onClick={props.disarm}>Cancel</button>
        </div>
    );
}
