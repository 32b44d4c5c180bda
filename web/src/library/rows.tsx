// Dictation and note cards of the library: a click copies the text; a note reads its whole file
// first when the list holds only its opening.
import { useEffect, useRef, useState } from "preact/hooks";
import { formatClockTime, formatDate } from "../shared/dates";
import type { Dictation, HistoryNote } from "./model";
import { SymbolText } from "../shared/glyph";

export type CopyState = "idle" | "pending" | "done" | "error";

export const COPY_STATE_TEXTS: Record<CopyState, string> = {
    idle: "Click to copy",
    pending: "Reading…",
    done: "✓ Copied",
    error: "Couldn’t copy",
};
export const COPY_DONE_MS = 1500;
export const COPY_ERROR_MS = 2500;

async function writeClipboard(text: string): Promise<boolean> {
    try {
        await navigator.clipboard.writeText(text);
        return true;
    } catch {
        // The clipboard interface refused (no permission, no focus): the document's copy command.
    }
    const area = document.createElement("textarea");
    area.value = text;
    area.readOnly = true;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    try {
        area.select();
        return document.execCommand("copy");
    } catch {
        return false;
    } finally {
        area.remove();
    }
}

export function useCopyState(): {
    state: CopyState;
    setState: (s: CopyState) => void;
    copy: (text: string) => Promise<void>;
} {
    const [state, setState] = useState<CopyState>("idle");
    useEffect(() => {
        if (state !== "done" && state !== "error") return;
        const t = setTimeout(() => setState("idle"), state === "done" ? COPY_DONE_MS : COPY_ERROR_MS);
        return () => clearTimeout(t);
    }, [state]);
    const copy = async (text: string) => {
        if (text === "") {
            setState("error");
            return;
        }
        setState((await writeClipboard(text)) ? "done" : "error");
    };
    return { state, setState, copy };
}

export function CopyChip({ state }: { state: CopyState }) {
    return (
        <span class={"history-chip history-chip-" + state} aria-hidden="true">
            <SymbolText text={COPY_STATE_TEXTS[state]} />
        </span>
    );
}

export function CopyAnnouncement({ state }: { state: CopyState }) {
    return (
        <span class="history-sr" role="status" aria-live="polite">
            {state === "done" ? "Copied to clipboard" : state === "error" ? "Nothing was copied" : ""}
        </span>
    );
}

export function selectionInside(card: Element): boolean {
    const sel = window.getSelection();
    if (!sel || sel.isCollapsed || sel.toString().trim() === "") return false;
    return sel.anchorNode !== null && card.contains(sel.anchorNode);
}

const CONTROLS = "button, a, input, textarea, select";

/**
 * Makes a card one button: a click or Enter/Space on the card itself runs `action`. A card that
 * holds controls of its own is announced as a group, since a button may not hold buttons.
 */
export function cardActivation(action: () => void, role: "button" | "group" = "button") {
    return {
        role,
        tabIndex: 0,
        onClick: (e: MouseEvent) => {
            const card = e.currentTarget as Element;
            const control = (e.target as Element | null)?.closest(CONTROLS);
            if (control && control !== card && card.contains(control)) return;
            if (selectionInside(card)) return;
            action();
        },
        onKeyDown: (e: KeyboardEvent) => {
            if (e.target !== e.currentTarget) return;
            if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                action();
            }
        },
    };
}

export interface SharedMark {
    id: string;
    expiresAt: string;
}

export function ShareBadge({ mark }: { mark: SharedMark | undefined }) {
    if (!mark) return null;
    return (
        <span class="history-cost history-shared" title="Shared from this window">
            {"shared · expires " + formatDate(mark.expiresAt)}
        </span>
    );
}

export function DictationRow({ d }: { d: Dictation }) {
    const { state, copy } = useCopyState();
    return (
        <li>
            <div
                class="history-row history-card"
                aria-label="Copy this dictation"
                {...cardActivation(() => void copy(d.text))}
            >
                <div class="history-meta">
                    <span class="history-time">{formatClockTime(d.at)}</span>
                    {d.app && <span class="history-app">{d.app}</span>}
                    <span class={"history-tag history-tag-" + d.route}>{d.route}</span>
                    <span class="history-cost">{(d.audio_ms / 1000).toFixed(1) + "s · " + d.total_ms + "ms"}</span>
                    <CopyChip state={state} />
                </div>
                <div class="history-text">{d.text}</div>
                <CopyAnnouncement state={state} />
            </div>
        </li>
    );
}

export type NoteBody = "pending" | { note: HistoryNote } | { error: string };

export interface Delivery {
    integration: string;
    outcome: string;
    detail?: string;
}

export interface NoteRowProps {
    note: HistoryNote;
    body: NoteBody | undefined;
    read: () => void;
    armed: boolean;
    arm: () => void;
    disarm: () => void;
    remove: () => void;
    delivery: Delivery | undefined;
    share: () => void;
    sharing: boolean;
    mark: SharedMark | undefined;
    targets: string[];
    send: (name: string) => void;
}

export function NoteRow(p: NoteRowProps) {
    const { note, body, delivery } = p;
    const { state, setState, copy } = useCopyState();
    const copyWhenRead = useRef(false);
    const bodyNote = body && typeof body === "object" && "note" in body ? body.note : null;
    const bodyError = body && typeof body === "object" && "error" in body ? body.error : null;
    const shownText = bodyNote ? bodyNote.text : note.text;
    const shownTruncated = bodyNote ? bodyNote.truncated : note.truncated;
    const reading = body === "pending";
    const needsRead = note.truncated && !bodyNote;

    useEffect(() => {
        if (!copyWhenRead.current) return;
        if (bodyNote) {
            copyWhenRead.current = false;
            void copy(bodyNote.text);
        } else if (bodyError !== null) {
            copyWhenRead.current = false;
            setState("error");
        }
        // eslint-disable-next-line react-hooks/exhaustive-deps -- reacts to the body only
    }, [body]);

    const activate = () => {
        if (needsRead) {
            copyWhenRead.current = true;
            setState("pending");
            p.read();
        } else void copy(shownText);
    };
    const failed = delivery?.outcome === "failed";
    return (
        <li>
            <div class="history-row history-card" aria-label="Copy this note" {...cardActivation(activate, "group")}>
                <div class="history-meta">
                    <span class="history-time">{formatClockTime(note.at)}</span>
                    <span class="history-tag history-tag-note">note</span>
                    <span class="history-cost">
                        {note.audio_secs.toFixed(1) + "s · " + note.chunks + (note.chunks === 1 ? " chunk" : " chunks")}
                    </span>
                    <ShareBadge mark={p.mark} />
                    <CopyChip state={state} />
                </div>
                <div class="history-text">
                    {shownText === "" ? <span class="history-empty">(empty)</span> : shownText}
                    {shownTruncated && <span class="history-truncated"> … opening only; the file has the rest</span>}
                </div>
                {bodyError !== null && <p class="note">{bodyError}</p>}
                <p class="note path history-path">{note.path}</p>
                <div class={p.armed ? "history-actions armed" : "history-actions"}>
                    {needsRead && (
                        <button class="history-copy history-read" disabled={reading} onClick={p.read}>
                            {reading ? "Reading…" : "Read all"}
                        </button>
                    )}
                    <button class="history-copy" disabled={p.sharing} onClick={p.share}>
                        {p.sharing ? "Sharing…" : "Share a link"}
                    </button>
                    {p.targets.map((name) => (
                        <button
                            key={name}
                            class="history-copy"
                            disabled={delivery?.outcome === "queued"}
                            onClick={() => p.send(name)}
                        >
                            {(failed && delivery?.integration === name ? "Retry " : "Send to ") + name}
                        </button>
                    ))}
                    <span class="history-actions-end">
                        {p.armed ? (
                            <>
                                <button class="history-copy history-delete armed" onClick={p.remove}>
                                    Move to trash
                                </button>
                                <button class="history-copy" onClick={p.disarm}>
                                    Cancel
                                </button>
                            </>
                        ) : (
                            <button class="history-copy history-delete" onClick={p.arm}>
                                Delete
                            </button>
                        )}
                    </span>
                </div>
                {delivery && (
                    <p class={"note history-delivery" + (failed ? " history-refusal" : "")}>{deliveryText(delivery)}</p>
                )}
                <CopyAnnouncement state={state} />
            </div>
        </li>
    );
}

export function deliveryText(d: Delivery): string {
    switch (d.outcome) {
        case "queued":
            return "Sending to " + d.integration + "…";
        case "delivered":
            return "Delivered to " + d.integration + (d.detail ? " (" + d.detail + ")" : "") + ".";
        default:
            return "Delivery to " + d.integration + " failed" + (d.detail ? ": " + d.detail : "") + ".";
    }
}
