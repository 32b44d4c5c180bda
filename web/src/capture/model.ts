// The capture window's logic without a canvas: the frame description, boxes, the selector's
// pointer rules and labels, and the annotations' geometry and edits.

export interface FrameWindow {
    x: number;
    y: number;
    w: number;
    h: number;
    title: string;
    maximized: boolean;
}
export interface FrameScreen {
    index: number;
    width: number;
    height: number;
    primary: boolean;
}
export interface FrameMeta {
    width: number;
    height: number;
    scale: number;
    windows: FrameWindow[];
    monitors: FrameScreen[];
    active: number;
    quick: boolean;
    record: boolean;
    annotations?: Annotation[];
}

export interface Box {
    x1: number;
    y1: number;
    x2: number;
    y2: number;
}

export function normaliseBox(b: Box): Box {
    return {
        x1: Math.min(b.x1, b.x2),
        y1: Math.min(b.y1, b.y2),
        x2: Math.max(b.x1, b.x2),
        y2: Math.max(b.y1, b.y2),
    };
}

export function windowBox(w: FrameWindow): Box {
    return { x1: w.x, y1: w.y, x2: w.x + w.w, y2: w.y + w.h };
}

// ---- region selector ----

export const SELECT_MIN_DRAG = 4;

/** The topmost window under a frame point. */
export function windowAt(windows: FrameWindow[], x: number, y: number): FrameWindow | null {
    return windows.find((w) => x >= w.x && y >= w.y && x < w.x + w.w && y < w.y + w.h) ?? null;
}

export interface SelectState {
    anchor: { x: number; y: number } | null;
    drag: Box | null;
    hover: FrameWindow | null;
}
export const SELECT_IDLE: SelectState = { anchor: null, drag: null, hover: null };

export function selectPress(s: SelectState, x: number, y: number): SelectState {
    return { ...s, anchor: { x, y } };
}

export function selectMove(s: SelectState, windows: FrameWindow[], x: number, y: number): SelectState {
    if (!s.anchor) return { ...s, hover: windowAt(windows, x, y) };
    if (s.drag) return { ...s, drag: { ...s.drag, x2: x, y2: y } };
    if (Math.abs(x - s.anchor.x) >= SELECT_MIN_DRAG || Math.abs(y - s.anchor.y) >= SELECT_MIN_DRAG)
        return { ...s, drag: { x1: s.anchor.x, y1: s.anchor.y, x2: x, y2: y }, hover: null };
    return s;
}

/** The state after a release, and the box it selects (normalised), if any. */
export function selectRelease(
    s: SelectState,
    windows: FrameWindow[],
    x: number,
    y: number,
): { state: SelectState; picked: Box | null } {
    const state = { ...s, anchor: null, drag: null };
    if (s.drag) {
        const b = normaliseBox(s.drag);
        const big = b.x2 - b.x1 >= SELECT_MIN_DRAG && b.y2 - b.y1 >= SELECT_MIN_DRAG;
        return { state, picked: big ? b : null };
    }
    if (!s.anchor) return { state, picked: null };
    const w = windowAt(windows, x, y);
    return { state, picked: w ? windowBox(w) : null };
}

export interface Highlight {
    box: Box;
    label: string | null;
    hint: string;
}

export function highlightOf(s: SelectState, meta: FrameMeta): Highlight | null {
    if (s.drag) return { box: normaliseBox(s.drag), label: null, hint: "" };
    if (!s.hover) return null;
    const w = s.hover;
    const partial = w.maximized && (w.w < meta.width || w.h < meta.height);
    return {
        box: windowBox(w),
        label: w.title,
        hint: partial ? ` · Enter for the whole ${meta.width} × ${meta.height} screen` : "",
    };
}

export function plateText(h: Highlight): string {
    const size = `${Math.round(h.box.x2 - h.box.x1)} × ${Math.round(h.box.y2 - h.box.y1)}`;
    if (h.label === null) return size + h.hint;
    const label = h.label.length > 60 ? h.label.slice(0, 59) + "…" : h.label;
    return `${label} — ${size}${h.hint}`;
}

/** Where the label plate goes: inside the image on the right, above the box when there is room. */
export function platePlace(box: Box, plateWidth: number, imageWidth: number, scale: number): { x: number; y: number } {
    const m = 6 * scale;
    const H = 22 * scale;
    const x = Math.max(0, Math.min(box.x1, imageWidth - plateWidth));
    const y = box.y1 > H + m ? box.y1 - H - m / 2 : box.y1 + m / 2;
    return { x, y };
}

export function helpLine(meta: FrameMeta): string {
    let t = meta.windows.length > 0 ? "Click a window or drag a region" : "Drag a region";
    t += " · Enter for the whole screen";
    if (meta.monitors.length >= 2) t += " · Tab or 1–9 for another screen";
    return t + " · Esc to cancel";
}

/** The screen a key switches to, or null. */
export function screenForKey(meta: FrameMeta, key: string, shift: boolean): number | null {
    const n = meta.monitors.length;
    if (n < 2) return null;
    if (key === "Tab") return shift ? (meta.active + n - 1) % n : (meta.active + 1) % n;
    if (/^[1-9]$/.test(key)) {
        const i = Number(key) - 1;
        return i < n && i !== meta.active ? i : null;
    }
    return null;
}

/** The quick save's crop: whole pixels, at least 1 × 1. */
export function cropRect(b: Box): { x: number; y: number; w: number; h: number } {
    return {
        x: Math.round(b.x1),
        y: Math.round(b.y1),
        w: Math.max(1, Math.round(b.x2 - b.x1)),
        h: Math.max(1, Math.round(b.y2 - b.y1)),
    };
}

// ---- annotations ----

export type Tool = "select" | "arrow" | "rect" | "ellipse" | "pen" | "highlight" | "text" | "pixelate" | "step";

export type Annotation =
    | { kind: "arrow" | "rect" | "ellipse"; box: Box; color: string; width: number }
    | { kind: "pen" | "highlight"; points: number[]; color: string; width: number }
    | { kind: "text"; x: number; y: number; text: string; color: string; size: number }
    | { kind: "pixelate"; box: Box }
    | { kind: "step"; x: number; y: number; n: number; color: string; r: number };

export const ANNOTATION_COLOURS = ["#e5484d", "#ffb224", "#46a758", "#0091ff", "#8e4ec6", "#111111", "#ffffff"];
export const STROKE_STEPS = [3, 6, 10];

export function textSizeFor(s: number): number {
    return s === 3 ? 20 : s === 6 ? 32 : 48;
}
export function stepRadiusFor(s: number): number {
    return s === 3 ? 12 : s === 6 ? 18 : 26;
}

/** Width of one line of text; the editor installs a canvas measure, else a character estimate. */
export type Measure = (line: string, size: number) => number;
export const estimateLine: Measure = (line, size) => line.length * size * 0.55;

export function measureTextBlock(text: string, size: number, measure: Measure): { w: number; h: number } {
    const lines = text.split("\n");
    const w = Math.max(0, ...lines.map((l) => measure(l, size)));
    return { w, h: (lines.length - 1) * size * 1.25 + size * 1.2 };
}

function grow(b: Box, d: number): Box {
    return { x1: b.x1 - d, y1: b.y1 - d, x2: b.x2 + d, y2: b.y2 + d };
}

export function annotationBounds(a: Annotation, measure: Measure = estimateLine): Box {
    switch (a.kind) {
        case "arrow":
        case "rect":
        case "ellipse":
            return grow(normaliseBox(a.box), a.width / 2);
        case "pixelate":
            return normaliseBox(a.box);
        case "pen":
        case "highlight": {
            const xs = a.points.filter((_, i) => i % 2 === 0);
            const ys = a.points.filter((_, i) => i % 2 === 1);
            const half = (a.kind === "highlight" ? a.width * 4 : a.width) / 2;
            return grow({ x1: Math.min(...xs), y1: Math.min(...ys), x2: Math.max(...xs), y2: Math.max(...ys) }, half);
        }
        case "text": {
            const { w, h } = measureTextBlock(a.text, a.size, measure);
            return { x1: a.x, y1: a.y, x2: a.x + w, y2: a.y + h };
        }
        case "step":
            return { x1: a.x - a.r, y1: a.y - a.r, x2: a.x + a.r, y2: a.y + a.r };
    }
}

export function distanceToSegment(px: number, py: number, x1: number, y1: number, x2: number, y2: number): number {
    const dx = x2 - x1;
    const dy = y2 - y1;
    const len2 = dx * dx + dy * dy;
    if (len2 === 0) return Math.hypot(px - x1, py - y1);
    const t = Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / len2));
    return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

function inside(b: Box, x: number, y: number): boolean {
    return x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
}

/** Whether a point touches the annotation, with tolerance `t` (6 × k frame pixels). */
export function hitAnnotation(
    a: Annotation,
    x: number,
    y: number,
    t: number,
    measure: Measure = estimateLine,
): boolean {
    switch (a.kind) {
        case "arrow":
            return distanceToSegment(x, y, a.box.x1, a.box.y1, a.box.x2, a.box.y2) <= Math.max(t, a.width);
        case "rect": {
            const m = Math.max(t, a.width);
            const b = normaliseBox(a.box);
            const inner = grow(b, -m);
            const strictlyInside = x > inner.x1 && x < inner.x2 && y > inner.y1 && y < inner.y2;
            return inside(grow(b, m), x, y) && !strictlyInside;
        }
        case "ellipse": {
            const b = normaliseBox(a.box);
            const rx = Math.max(1, (b.x2 - b.x1) / 2);
            const ry = Math.max(1, (b.y2 - b.y1) / 2);
            const d = Math.hypot((x - (b.x1 + rx)) / rx, (y - (b.y1 + ry)) / ry);
            const v = Math.max(t, a.width) / Math.min(rx, ry);
            return d >= 1 - v && d <= 1 + v;
        }
        case "pen":
        case "highlight": {
            const o = Math.max(t, (a.kind === "highlight" ? a.width * 4 : a.width) / 2);
            const p = a.points;
            if (p.length <= 2) return Math.hypot(x - p[0], y - p[1]) <= o;
            for (let i = 0; i + 3 < p.length; i += 2)
                if (distanceToSegment(x, y, p[i], p[i + 1], p[i + 2], p[i + 3]) <= o) return true;
            return false;
        }
        case "step":
            return Math.hypot(x - a.x, y - a.y) <= a.r;
        case "text":
        case "pixelate":
            return inside(grow(annotationBounds(a, measure), t), x, y);
    }
}

/** The index of the topmost annotation under the point, or null. */
export function hitIndex(list: Annotation[], x: number, y: number, t: number, measure?: Measure): number | null {
    for (let i = list.length - 1; i >= 0; i--) if (hitAnnotation(list[i], x, y, t, measure)) return i;
    return null;
}

export function moveAnnotation(a: Annotation, dx: number, dy: number): Annotation {
    switch (a.kind) {
        case "pen":
        case "highlight":
            return { ...a, points: a.points.map((v, i) => v + (i % 2 === 0 ? dx : dy)) };
        case "text":
        case "step":
            return { ...a, x: a.x + dx, y: a.y + dy };
        default:
            return { ...a, box: { x1: a.box.x1 + dx, y1: a.box.y1 + dy, x2: a.box.x2 + dx, y2: a.box.y2 + dy } };
    }
}

export function recolourAnnotation(a: Annotation, color: string): Annotation {
    return a.kind === "pixelate" ? a : { ...a, color };
}

export function resizeAnnotation(a: Annotation, step: number, k: number): Annotation {
    switch (a.kind) {
        case "text":
            return { ...a, size: textSizeFor(step) * k };
        case "step":
            return { ...a, r: stepRadiusFor(step) * k };
        case "pixelate":
            return a;
        default:
            return { ...a, width: step * k };
    }
}

export function renumberSteps(list: Annotation[]): Annotation[] {
    let n = 0;
    return list.map((a) => (a.kind === "step" ? { ...a, n: ++n } : a));
}

// ---- history ----

export interface History {
    list: Annotation[];
    undo: Annotation[][];
    redo: Annotation[][];
}

export function commit(h: History, list: Annotation[]): History {
    return { list, undo: [...h.undo, h.list], redo: [] };
}
export function undo(h: History): History {
    if (h.undo.length === 0) return h;
    return { list: h.undo[h.undo.length - 1], undo: h.undo.slice(0, -1), redo: [...h.redo, h.list] };
}
export function redo(h: History): History {
    if (h.redo.length === 0) return h;
    return { list: h.redo[h.redo.length - 1], redo: h.redo.slice(0, -1), undo: [...h.undo, h.list] };
}

/** The sidecar text saved beside an annotated screenshot. */
export function sidecarJson(base: string, annotations: Annotation[]): string {
    return JSON.stringify({ v: 1, base, annotations });
}

/** Base64 of a data URL's payload. */
export function dataUrlPayload(url: string): string {
    const i = url.indexOf(",");
    return i < 0 ? url : url.slice(i + 1);
}
