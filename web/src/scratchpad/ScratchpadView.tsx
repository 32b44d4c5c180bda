// The scratchpad: the user's notes on the left, a plain-text editor on the right that saves by
// itself shortly after typing stops.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { invoke, Subscriptions } from "../bridge";
import { sendCore, useEngineEvents, useSurface } from "../shared/core";
import {
    ARMED_DELETE_MS,
    clampColumn,
    COPIED_MS,
    filterNotes,
    loadColumn,
    noteTitle,
    relativeAge,
    SCRATCHPAD_COL_DEFAULT,
    SCRATCHPAD_COL_KEY,
    SCRATCHPAD_COL_MAX,
    SCRATCHPAD_COL_MIN,
    ScratchpadModel,
} from "./model";

/** A press on a drag region (not on a control in it) moves the window. */
function dragWindow(e: PointerEvent): void {
    if (e.button !== 0 || (e.target instanceof Element && e.target.closest("button, input"))) return;
    e.preventDefault();
    invoke("plugin:window|start_dragging").catch(() => {});
}

function storage(): Storage | null {
    try {
        return window.localStorage;
    } catch {
        return null;
    }
}

async function copyText(text: string): Promise<boolean> {
    if (navigator.clipboard?.writeText) {
        try {
            await navigator.clipboard.writeText(text);
            return true;
        } catch {
            // fall through to the selection copy
        }
    }
    const field = document.createElement("textarea");
    field.value = text;
    field.readOnly = true;
    field.style.position = "fixed";
    field.style.opacity = "0";
    document.body.appendChild(field);
    field.select();
    try {
        return document.execCommand("copy");
    } finally {
        field.remove();
    }
}

export function ScratchpadView() {
    useSurface("scratchpad");
    const model = useMemo(
        () =>
            new ScratchpadModel({
                send: sendCore,
                setTimer: (fn, ms) => setTimeout(fn, ms),
                clearTimer: (t) => clearTimeout(t as number),
            }),
        [],
    );
    const editor = useRef<HTMLTextAreaElement>(null);
    const [search, setSearch] = useState("");
    const [armed, setArmed] = useState<string | null>(null);
    const [copied, setCopied] = useState(false);
    const [col, setCol] = useState(() => loadColumn(storage(), window.innerWidth));
    const [sizing, setSizing] = useState<{ x: number; start: number } | null>(null);
    useEngineEvents((e) => model.onEvent(e));

    useEffect(() => {
        model.refresh();
        const subs = new Subscriptions();
        subs.listen("scratchpad://shown", () => {
            model.refresh();
            editor.current?.focus();
        });
        const unload = () => model.flush();
        const resize = () => setCol((c) => clampColumn(c, window.innerWidth));
        window.addEventListener("beforeunload", unload);
        window.addEventListener("resize", resize);
        return () => {
            subs.close();
            window.removeEventListener("beforeunload", unload);
            window.removeEventListener("resize", resize);
        };
    }, [model]);
    useEffect(() => {
        if (armed === null) return;
        const t = setTimeout(() => setArmed(null), ARMED_DELETE_MS);
        return () => clearTimeout(t);
    }, [armed]);
    useEffect(() => {
        if (!copied) return;
        const t = setTimeout(() => setCopied(false), COPIED_MS);
        return () => clearTimeout(t);
    }, [copied]);

    const setWidth = (w: number) => {
        const c = clampColumn(w, window.innerWidth);
        setCol(c);
        try {
            storage()?.setItem(SCRATCHPAD_COL_KEY, String(c));
        } catch {
            // the width is only a convenience
        }
    };
    const close = () => {
        model.flush();
        invoke("scratchpad_close").catch(() => {});
    };
    const onKey = (e: KeyboardEvent) => {
        if (e.key !== "Escape") return;
        if (armed !== null) setArmed(null);
        else close();
    };
    const copy = async () => {
        try {
            if (await copyText(model.open.value.text)) setCopied(true);
            else model.status.value = "Could not copy — nothing was put on the clipboard.";
        } catch (err) {
            model.status.value = "Could not copy: " + String(err);
        }
    };
    const gripKey = (e: KeyboardEvent) => {
        const step = e.shiftKey ? 32 : 8;
        if (e.key === "ArrowLeft") setWidth(col - step);
        else if (e.key === "ArrowRight") setWidth(col + step);
        else if (e.key === "Home") setWidth(SCRATCHPAD_COL_DEFAULT);
        else return;
        e.preventDefault();
        e.stopPropagation();
    };

    const open = model.open.value;
    const notes = model.notes.value;
    const shown = filterNotes(notes, search);
    const now = Date.now();
    return (
        <div
            class={sizing ? "sp-shell sp-shell-sizing" : "sp-shell"}
            style={{ "--sp-col": col + "px" }}
            onKeyDown={onKey}
        >
            <aside class="sp-side">
                <h1 class="sp-brand" onPointerDown={dragWindow}>
                    Notes
                </h1>
                <button class="sp-new" onClick={() => (model.newNote(), editor.current?.focus())}>
                    <svg class="glyph" viewBox="0 0 16 16" aria-hidden="true">
                        <path d="M8 3v10M3 8h10" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
                    </svg>
                    New note
                </button>
                <input
                    class="sp-search"
                    type="search"
                    placeholder="Search notes"
                    aria-label="Search notes"
                    value={search}
                    onInput={(e) => setSearch((e.target as HTMLInputElement).value)}
                />
                <ul class="sp-list">
                    {shown.length === 0 && (
                        <li class="sp-empty">
                            {notes.length === 0
                                ? "No notes yet. Type in the editor, or dictate straight into this window — it saves itself."
                                : "Nothing matches."}
                        </li>
                    )}
                    {shown.map((n) => {
                        const title = noteTitle(n.text);
                        return (
                            <li class="sp-row" key={n.path}>
                                <button
                                    class={n.path === open.path ? "sp-item sp-item-on" : "sp-item"}
                                    onClick={() => model.openNote(n)}
                                >
                                    <span class="sp-item-title">{title}</span>
                                    <span class="sp-item-age">{relativeAge(n.at, now)}</span>
                                </button>
                                {armed === n.path ? (
                                    <span class="sp-del-armed">
                                        <button
                                            class="sp-del sp-del-go"
                                            onClick={() => (setArmed(null), model.deleteNote(n.path))}
                                        >
                                            Move to trash
                                        </button>
                                        <button class="sp-del" onClick={() => setArmed(null)}>
                                            Cancel
                                        </button>
                                    </span>
                                ) : (
                                    <button
                                        class="sp-del sp-del-arm"
                                        title="Delete this note"
                                        aria-label={"Delete " + title}
                                        onClick={() => setArmed(n.path)}
                                    >
                                        Delete
                                    </button>
                                )}
                            </li>
                        );
                    })}
                </ul>
            </aside>
            <div
                class={sizing ? "sp-grip sp-grip-live" : "sp-grip"}
                role="separator"
                aria-orientation="vertical"
                aria-label="Resize the notes list"
                aria-valuenow={col}
                aria-valuemin={SCRATCHPAD_COL_MIN}
                aria-valuemax={SCRATCHPAD_COL_MAX}
                tabIndex={0}
                title="Drag to resize · double-click to reset"
                onKeyDown={gripKey}
                onDblClick={() => setWidth(SCRATCHPAD_COL_DEFAULT)}
                onPointerDown={(e) => {
                    if (e.button !== 0) return;
                    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
                    setSizing({ x: e.clientX, start: col });
                }}
                onPointerMove={(e) => sizing && setWidth(sizing.start + e.clientX - sizing.x)}
                onPointerUp={() => setSizing(null)}
                onPointerCancel={() => setSizing(null)}
            />
            <main class="sp-main">
                <div class="sp-bar" onPointerDown={dragWindow}>
                    <span class="sp-status" role="status">
                        {model.status.value}
                    </span>
                    <button class="sp-close" title="Close (Esc)" aria-label="Close" onClick={close}>
                        <svg class="glyph" viewBox="0 0 16 16" aria-hidden="true">
                            <path
                                d="M4 4l8 8M12 4l-8 8"
                                stroke="currentColor"
                                stroke-width="1.6"
                                stroke-linecap="round"
                            />
                        </svg>
                    </button>
                </div>
                <textarea
                    ref={editor}
                    class="sp-editor"
                    aria-label="Note text"
                    readOnly={open.truncated}
                    spellcheck={true}
                    placeholder="Type, or dictate straight into this window."
                    value={open.text}
                    onInput={(e) => model.edit((e.target as HTMLTextAreaElement).value)}
                    onBlur={() => model.flush()}
                />
                <footer class="sp-foot">
                    <button class="sp-copy" disabled={open.text.trim() === ""} onClick={copy}>
                        {copied ? "Copied" : "Copy"}
                    </button>
                </footer>
            </main>
        </div>
    );
}
