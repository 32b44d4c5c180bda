// The annotation editor over a crop of the frozen frame: draw, select, move, recolour, resize,
// delete with undo and redo, then copy the image or save it with its sidecar.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke } from "../bridge";
import { canvasMeasure, exportPng, type Frame, renderAnnotations } from "./draw";
import {
    ANNOTATION_COLOURS,
    type Annotation,
    annotationBounds,
    type Box,
    commit,
    type History,
    hitIndex,
    moveAnnotation,
    recolourAnnotation,
    redo,
    renumberSteps,
    resizeAnnotation,
    sidecarJson,
    stepRadiusFor,
    STROKE_STEPS,
    textSizeFor,
    type Tool,
    undo,
} from "./model";
import { Glyph } from "../shared/glyph";

const TOOLS: { tool: Tool; glyph: string; title: string }[] = [
    { tool: "select", glyph: "↖", title: "Select & edit — Esc" },
    { tool: "arrow", glyph: "↗", title: "Arrow" },
    { tool: "rect", glyph: "▭", title: "Rectangle" },
    { tool: "ellipse", glyph: "◯", title: "Ellipse" },
    { tool: "pen", glyph: "✎", title: "Pen" },
    { tool: "highlight", glyph: "▆", title: "Highlighter" },
    { tool: "text", glyph: "T", title: "Text" },
    { tool: "pixelate", glyph: "▩", title: "Pixelate (redact)" },
    { tool: "step", glyph: "①", title: "Step number" },
];

interface TextEntry {
    x: number;
    y: number;
    value: string;
    size: number;
    color: string;
    index: number | null;
}

interface Props {
    bitmap: Frame;
    crop: Box;
    scale: number;
    start: Annotation[];
    onClose: () => void;
    onReselect?: () => void;
}

export function AnnotationEditor({ bitmap, crop, scale, start, onClose, onReselect }: Props) {
    const W = Math.round(crop.x2 - crop.x1);
    const H = Math.round(crop.y2 - crop.y1);
    const k = Math.max(1, scale);
    const [tool, setToolState] = useState<Tool>("arrow");
    const [color, setColor] = useState(ANNOTATION_COLOURS[0]);
    const [step, setStep] = useState(6);
    const [hist, setHist] = useState<History>({ list: start, undo: [], redo: [] });
    const [pending, setPending] = useState<Annotation | null>(null);
    const [selected, setSelected] = useState<number | null>(null);
    const [entry, setEntry] = useState<TextEntry | null>(null);
    const [flash, setFlashText] = useState("");
    const canvas = useRef<HTMLCanvasElement>(null);
    const textArea = useRef<HTMLTextAreaElement>(null);
    const moveDrag = useRef<{ index: number; x: number; y: number; list: Annotation[]; moved: boolean } | null>(null);
    const entryDone = useRef(false);
    const flashTimer = useRef<number | undefined>(undefined);
    // Handlers read the latest state through this, between renders too.
    const now = useRef({ hist, pending, selected, entry, tool });
    now.current = { hist, pending, selected, entry, tool };

    const setFlash = (t: string) => {
        setFlashText(t);
        window.clearTimeout(flashTimer.current);
        flashTimer.current = window.setTimeout(() => setFlashText(""), 2200);
    };
    useEffect(() => () => window.clearTimeout(flashTimer.current), []);

    const setHistory = (h: History) => {
        now.current.hist = h;
        setHist(h);
    };
    const commitList = (list: Annotation[]) => setHistory(commit(now.current.hist, list));

    useEffect(() => {
        const ctx = canvas.current?.getContext("2d");
        if (!ctx) return;
        const shown = hist.list.filter((_, i) => !(entry && entry.index === i));
        renderAnnotations(ctx, bitmap, crop, W, H, pending ? [...shown, pending] : shown);
        if (tool === "select" && selected !== null && hist.list[selected]) {
            const b = annotationBounds(hist.list[selected], canvasMeasure);
            const g = 4 * k;
            ctx.save();
            ctx.strokeStyle = "#0091ff";
            ctx.lineWidth = Math.max(1.5, 1.5 * k);
            ctx.setLineDash([6 * k, 4 * k]);
            ctx.strokeRect(b.x1 - g, b.y1 - g, b.x2 - b.x1 + 2 * g, b.y2 - b.y1 + 2 * g);
            ctx.restore();
        }
    });

    const entryOpen = entry !== null;
    useEffect(() => {
        if (entryOpen) textArea.current?.focus();
    }, [entryOpen]);

    const setTool = (t: Tool) => {
        setToolState(t);
        if (t !== "select") setSelected(null);
    };

    const annotatedPng = () =>
        exportPng(W, H, (ctx) => renderAnnotations(ctx, bitmap, crop, W, H, now.current.hist.list));
    const copy = async () => {
        try {
            await invoke("capture_copy", { pngBase64: annotatedPng() });
            setFlash("Copied to clipboard");
        } catch (e) {
            setFlash(errorText(e));
        }
    };
    const save = async () => {
        const png = annotatedPng();
        const base = exportPng(W, H, (ctx) => renderAnnotations(ctx, bitmap, crop, W, H, []));
        try {
            await invoke("capture_save", { pngBase64: png, sidecarJson: sidecarJson(base, now.current.hist.list) });
            onClose();
        } catch (e) {
            setFlash(errorText(e));
        }
    };
    const deleteSelected = () => {
        const s = now.current.selected;
        if (s === null) return;
        commitList(renumberSteps(now.current.hist.list.filter((_, i) => i !== s)));
        setSelected(null);
    };
    const doUndo = () => {
        setHistory(undo(now.current.hist));
        setSelected(null);
    };
    const doRedo = () => {
        setHistory(redo(now.current.hist));
        setSelected(null);
    };

    useEffect(() => {
        const onKey = (e: KeyboardEvent) => {
            const c = now.current;
            if (c.entry) return;
            const ctrl = e.ctrlKey || e.metaKey;
            const key = e.key.toLowerCase();
            if (e.key === "Escape") {
                if (c.pending) setPending(null);
                else if (c.tool !== "select") setTool("select");
                else if (c.selected !== null) setSelected(null);
                else onClose();
            } else if ((e.key === "Delete" || e.key === "Backspace") && c.selected !== null) {
                e.preventDefault();
                deleteSelected();
            } else if (ctrl && key === "z") {
                e.preventDefault();
                if (e.shiftKey) doRedo();
                else doUndo();
            } else if (ctrl && key === "y") {
                e.preventDefault();
                doRedo();
            } else if (ctrl && key === "c") {
                e.preventDefault();
                void copy();
            } else if (ctrl && key === "s") {
                e.preventDefault();
                void save();
            }
        };
        window.addEventListener("keydown", onKey);
        return () => window.removeEventListener("keydown", onKey);
    });

    const point = (e: MouseEvent) => {
        const r = canvas.current!.getBoundingClientRect();
        return { x: ((e.clientX - r.left) / r.width) * W, y: ((e.clientY - r.top) / r.height) * H };
    };

    const commitEntry = () => {
        const t = now.current.entry;
        if (!t || entryDone.current) return;
        entryDone.current = true;
        setEntry(null);
        const list = now.current.hist.list;
        const blank = t.value.trim() === "";
        if (t.index !== null) {
            const old = list[t.index];
            if (blank) {
                commitList(list.filter((_, i) => i !== t.index));
                setSelected(null);
            } else if (old.kind === "text")
                commitList(list.map((a, i) => (i === t.index ? { ...old, text: t.value } : a)));
        } else if (!blank)
            commitList([...list, { kind: "text", x: t.x, y: t.y, text: t.value, color: t.color, size: t.size }]);
    };
    const openEntry = (t: TextEntry) => {
        entryDone.current = false;
        setEntry(t);
    };

    const down = (e: PointerEvent) => {
        e.preventDefault();
        const c = now.current;
        if (c.entry) return commitEntry();
        const p = point(e);
        if (c.tool === "select") {
            const hit = hitIndex(c.hist.list, p.x, p.y, 6 * k, canvasMeasure);
            setSelected(hit);
            moveDrag.current = hit === null ? null : { index: hit, x: p.x, y: p.y, list: c.hist.list, moved: false };
            return;
        }
        const box = { x1: p.x, y1: p.y, x2: p.x, y2: p.y };
        switch (c.tool) {
            case "text":
                return openEntry({ x: p.x, y: p.y, value: "", size: textSizeFor(step) * k, color, index: null });
            case "step": {
                const n = c.hist.list.filter((a) => a.kind === "step").length + 1;
                return commitList([
                    ...c.hist.list,
                    { kind: "step", x: p.x, y: p.y, n, color, r: stepRadiusFor(step) * k },
                ]);
            }
            case "pen":
            case "highlight":
                return setPending({ kind: c.tool, points: [p.x, p.y], color, width: step * k });
            case "pixelate":
                return setPending({ kind: "pixelate", box });
            default:
                return setPending({ kind: c.tool, box, color, width: step * k });
        }
    };
    const move = (e: PointerEvent) => {
        const p = point(e);
        const d = moveDrag.current;
        if (d) {
            d.moved = true;
            const list = d.list.map((a, i) => (i === d.index ? moveAnnotation(a, p.x - d.x, p.y - d.y) : a));
            setHistory({ ...now.current.hist, list });
            return;
        }
        const s = now.current.pending;
        if (!s) return;
        const next: Annotation =
            s.kind === "pen" || s.kind === "highlight"
                ? { ...s, points: [...s.points, p.x, p.y] }
                : "box" in s
                  ? { ...s, box: { ...s.box, x2: p.x, y2: p.y } }
                  : s;
        now.current.pending = next;
        setPending(next);
    };
    const up = () => {
        const d = moveDrag.current;
        if (d) {
            moveDrag.current = null;
            if (d.moved)
                setHistory({ list: now.current.hist.list, undo: [...now.current.hist.undo, d.list], redo: [] });
            return;
        }
        const s = now.current.pending;
        if (!s) return;
        setPending(null);
        now.current.pending = null;
        if (s.kind === "pen" || s.kind === "highlight") return commitList([...now.current.hist.list, s]);
        if ("box" in s && (Math.abs(s.box.x2 - s.box.x1) >= 3 || Math.abs(s.box.y2 - s.box.y1) >= 3))
            commitList([...now.current.hist.list, s]);
    };
    const dbl = (e: MouseEvent) => {
        if (now.current.tool !== "select") return;
        const p = point(e);
        const hit = hitIndex(now.current.hist.list, p.x, p.y, 6 * k, canvasMeasure);
        const a = hit === null ? null : now.current.hist.list[hit];
        if (hit === null || !a || a.kind !== "text") return;
        setSelected(hit);
        openEntry({ x: a.x, y: a.y, value: a.text, size: a.size, color: a.color, index: hit });
    };

    const chooseColour = (c: string) => {
        setColor(c);
        const s = now.current.selected;
        if (s !== null) commitList(now.current.hist.list.map((a, i) => (i === s ? recolourAnnotation(a, c) : a)));
    };
    const chooseStep = (st: number) => {
        setStep(st);
        const s = now.current.selected;
        if (s !== null) commitList(now.current.hist.list.map((a, i) => (i === s ? resizeAnnotation(a, st, k) : a)));
    };

    const entryStyle = () => {
        const c = canvas.current;
        if (!c || !entry) return {};
        const r = c.getBoundingClientRect();
        const stage = c.parentElement!.getBoundingClientRect();
        const f = r.width / W;
        return {
            left: `${r.left - stage.left + entry.x * f}px`,
            top: `${r.top - stage.top + entry.y * (r.height / H)}px`,
            fontSize: `${entry.size * f}px`,
            color: entry.color,
        };
    };

    const tip =
        tool === "select" && flash === ""
            ? selected === null
                ? "Click an object to select it · double-click text to retype it"
                : "Drag to move · swatches recolour · Del removes · Esc deselects"
            : "";
    return (
        <div class="cap-root cap-edit">
            <div class="cap-bar" role="toolbar" aria-label="Annotation tools">
                <div class="cap-tools">
                    {TOOLS.map((t) => (
                        <button
                            type="button"
                            key={t.tool}
                            class={tool === t.tool ? "active" : ""}
                            title={t.title}
                            aria-label={t.title}
                            aria-pressed={tool === t.tool}
                            onClick={() => setTool(t.tool)}
                        >
                            <Glyph text={t.glyph} />
                        </button>
                    ))}
                </div>
                <div class="cap-swatches">
                    {ANNOTATION_COLOURS.map((c) => (
                        <button
                            type="button"
                            key={c}
                            class={"swatch" + (c === color ? " active" : "")}
                            style={{ background: c }}
                            aria-label={`Colour ${c}`}
                            aria-pressed={c === color}
                            onClick={() => chooseColour(c)}
                        />
                    ))}
                </div>
                <div class="cap-widths">
                    {STROKE_STEPS.map((s) => (
                        <button
                            type="button"
                            key={s}
                            class={s === step ? "active" : ""}
                            aria-label={`Size ${s}`}
                            aria-pressed={s === step}
                            onClick={() => chooseStep(s)}
                        >
                            <i style={{ width: `${s + 2}px`, height: `${s + 2}px` }} />
                        </button>
                    ))}
                </div>
                <div class="cap-history">
                    <button
                        type="button"
                        title="Delete the selected object — Del"
                        disabled={selected === null}
                        onClick={deleteSelected}
                    >
                        Delete
                    </button>
                    <button type="button" disabled={hist.undo.length === 0} onClick={doUndo}>
                        Undo
                    </button>
                    <button type="button" disabled={hist.redo.length === 0} onClick={doRedo}>
                        Redo
                    </button>
                </div>
                <div class="cap-actions">
                    <span class="cap-dims">{`${W} × ${H}`}</span>
                    {onReselect && (
                        <button type="button" onClick={onReselect}>
                            Reselect
                        </button>
                    )}
                    <button type="button" onClick={() => void copy()}>
                        Copy
                    </button>
                    <button type="button" class="primary" onClick={() => void save()}>
                        Save
                    </button>
                    <button type="button" onClick={onClose}>
                        Close
                    </button>
                </div>
            </div>
            <div class="cap-stage">
                <canvas
                    ref={canvas}
                    class={"cap-canvas" + (tool === "select" ? " cap-pick" : "")}
                    width={W}
                    height={H}
                    aria-label="Screenshot being annotated"
                    onPointerDown={down}
                    onPointerMove={move}
                    onPointerUp={up}
                    onPointerLeave={up}
                    onDblClick={dbl}
                />
                {entry && (
                    <textarea
                        ref={textArea}
                        class="cap-text-entry"
                        style={entryStyle()}
                        placeholder="Type, Enter to place"
                        aria-label="Annotation text"
                        value={entry.value}
                        onInput={(e) => {
                            const value = (e.currentTarget as HTMLTextAreaElement).value;
                            const next = { ...entry, value };
                            now.current.entry = next;
                            setEntry(next);
                        }}
                        onKeyDown={(e) => {
                            e.stopPropagation();
                            if (e.key === "Enter" && !e.shiftKey) {
                                e.preventDefault();
                                commitEntry();
                            } else if (e.key === "Escape") {
                                entryDone.current = true;
                                setEntry(null);
                            }
                        }}
                        onBlur={commitEntry}
                    />
                )}
            </div>
            {tip !== "" && <div class="cap-tip">{tip}</div>}
            {flash !== "" && (
                <div class="cap-flash" role="status">
                    {flash}
                </div>
            )}
        </div>
    );
}
