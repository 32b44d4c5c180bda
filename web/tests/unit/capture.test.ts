import { describe, expect, it } from "vitest";
import {
    type Annotation,
    annotationBounds,
    commit,
    cropRect,
    type FrameMeta,
    type FrameWindow,
    helpLine,
    highlightOf,
    hitAnnotation,
    moveAnnotation,
    plateText,
    platePlace,
    redo,
    renumberSteps,
    resizeAnnotation,
    screenForKey,
    SELECT_IDLE,
    selectMove,
    selectPress,
    selectRelease,
    type SelectState,
    undo,
} from "../../src/capture/model";

const win = (x: number, y: number, w: number, h: number, title = "", maximized = false): FrameWindow => ({
    x,
    y,
    w,
    h,
    title,
    maximized,
});

const meta = (extra: Partial<FrameMeta> = {}): FrameMeta => ({
    width: 1920,
    height: 1080,
    scale: 1,
    windows: [],
    monitors: [{ index: 0, width: 1920, height: 1080, primary: true }],
    active: 0,
    quick: false,
    record: false,
    ...extra,
});

/** Press at the first point, move through the rest, release at the last. */
function gesture(windows: FrameWindow[], points: [number, number][]) {
    let s: SelectState = selectPress(SELECT_IDLE, ...points[0]);
    for (const p of points.slice(1)) s = selectMove(s, windows, ...p);
    const last = points[points.length - 1];
    return selectRelease(s, windows, ...last).picked;
}

describe("region selector", () => {
    const windows = [win(100, 100, 300, 200, "top"), win(50, 50, 600, 400, "under")];
    it.each([
        ["a click picks the topmost window under it", [[150, 150]], { x1: 100, y1: 100, x2: 400, y2: 300 }],
        [
            "3 pixels of travel still count as a click",
            [
                [150, 150],
                [153, 147],
            ],
            { x1: 100, y1: 100, x2: 400, y2: 300 },
        ],
        ["a click off every window picks nothing", [[1000, 900]], null],
        [
            "a drag picks its normalised box",
            [
                [500, 500],
                [496, 520],
                [300, 420],
            ],
            { x1: 300, y1: 420, x2: 500, y2: 500 },
        ],
        [
            "a drag that started but ends under 4 pixels picks nothing",
            [
                [500, 500],
                [505, 500],
                [503, 501],
            ],
            null,
        ],
    ] as [string, [number, number][], unknown][])("%s", (_, points, want) => {
        expect(gesture(windows, points)).toEqual(want);
    });

    it("labels a hovered window, shortens long titles and hints at the whole screen", () => {
        const m = meta();
        const hover = (w: FrameWindow) => plateText(highlightOf({ ...SELECT_IDLE, hover: w }, m)!);
        expect(hover(win(0, 0, 200, 100, "a".repeat(60)))).toBe("a".repeat(60) + " — 200 × 100");
        expect(hover(win(0, 0, 200, 100, "b".repeat(61)))).toBe("b".repeat(59) + "… — 200 × 100");
        expect(hover(win(0, 24, 1920, 1056, "Editor", true))).toBe(
            "Editor — 1920 × 1056 · Enter for the whole 1920 × 1080 screen",
        );
        expect(hover(win(0, 0, 1920, 1080, "Full", true))).toBe("Full — 1920 × 1080");
        const drag = highlightOf(
            { ...SELECT_IDLE, anchor: { x: 9, y: 9 }, drag: { x1: 30, y1: 40, x2: 10.4, y2: 9 } },
            m,
        );
        expect(plateText(drag!)).toBe("20 × 31");
    });

    it("keeps the plate inside the image and moves it inside a box with no room above", () => {
        expect(platePlace({ x1: 1900, y1: 300, x2: 1910, y2: 400 }, 120, 1920, 1)).toEqual({ x: 1800, y: 275 });
        expect(platePlace({ x1: 10, y1: 20, x2: 50, y2: 60 }, 120, 1920, 1)).toEqual({ x: 10, y: 23 });
        expect(platePlace({ x1: 10, y1: 200, x2: 50, y2: 260 }, 120, 1920, 2)).toEqual({ x: 10, y: 150 });
    });

    it("switches screens by Tab and digits only with two or more", () => {
        const two = meta({
            monitors: [
                { index: 0, width: 1920, height: 1080, primary: true },
                { index: 1, width: 1280, height: 1024, primary: false },
            ],
            active: 1,
        });
        expect([
            screenForKey(two, "Tab", false),
            screenForKey(two, "Tab", true),
            screenForKey(two, "1", false),
            screenForKey(two, "2", false),
            screenForKey(two, "3", false),
            screenForKey(meta(), "Tab", false),
        ]).toEqual([0, 0, 0, null, null, null]);
        expect(helpLine(two)).toBe(
            "Drag a region · Enter for the whole screen · Tab or 1–9 for another screen · Esc to cancel",
        );
        expect(helpLine(meta({ windows: [win(0, 0, 5, 5)] }))).toBe(
            "Click a window or drag a region · Enter for the whole screen · Esc to cancel",
        );
    });

    it("crops whole pixels, at least one", () => {
        expect(cropRect({ x1: 10.4, y1: 20.6, x2: 10.6, y2: 120.2 })).toEqual({ x: 10, y: 21, w: 1, h: 100 });
    });
});

describe("annotations", () => {
    const rect: Annotation = { kind: "rect", box: { x1: 100, y1: 100, x2: 200, y2: 160 }, color: "#e5484d", width: 6 };
    const ellipse: Annotation = {
        kind: "ellipse",
        box: { x1: 0, y1: 0, x2: 200, y2: 100 },
        color: "#e5484d",
        width: 3,
    };
    const arrow: Annotation = { kind: "arrow", box: { x1: 0, y1: 0, x2: 100, y2: 0 }, color: "#0091ff", width: 3 };
    const pen: Annotation = { kind: "pen", points: [0, 0, 50, 0, 50, 50], color: "#111111", width: 3 };
    const dot: Annotation = { kind: "highlight", points: [10, 10], color: "#ffb224", width: 6 };
    const step: Annotation = { kind: "step", x: 40, y: 40, n: 1, color: "#46a758", r: 18 };
    const pix: Annotation = { kind: "pixelate", box: { x1: 20, y1: 20, x2: 10, y2: 10 } };

    it.each([
        ["rect outline band", rect, 104, 130, true],
        ["rect inside", rect, 150, 130, false],
        ["rect outside its band", rect, 90, 130, false],
        ["ellipse rim", ellipse, 100, 2, true],
        ["ellipse centre", ellipse, 100, 50, false],
        ["arrow shaft", arrow, 50, 5, true],
        ["beyond the arrow's head", arrow, 110, 0, false],
        ["pen segment", pen, 52, 25, true],
        ["pen's open corner", pen, 20, 30, false],
        ["a highlight dot within its width", dot, 20, 10, true],
        ["step disc", step, 52, 40, true],
        ["outside the step", step, 60, 40, false],
        ["pixelate grown box", pix, 24, 15, true],
    ] as [string, Annotation, number, number, boolean][])("hit: %s", (_, a, x, y, want) => {
        expect(hitAnnotation(a, x, y, 6)).toBe(want);
    });

    it("bounds, moves, resizes and renumbers", () => {
        expect(annotationBounds(rect)).toEqual({ x1: 97, y1: 97, x2: 203, y2: 163 });
        expect(annotationBounds(dot)).toEqual({ x1: -2, y1: -2, x2: 22, y2: 22 });
        expect(annotationBounds({ kind: "text", x: 5, y: 5, text: "ab\nc", color: "#fff", size: 20 })).toEqual({
            x1: 5,
            y1: 5,
            x2: 27,
            y2: 54,
        });
        expect(moveAnnotation(pen, 1, 2)).toMatchObject({ points: [1, 2, 51, 2, 51, 52] });
        expect(moveAnnotation(pix, 1, 1)).toEqual({ kind: "pixelate", box: { x1: 21, y1: 21, x2: 11, y2: 11 } });
        expect(resizeAnnotation({ kind: "text", x: 0, y: 0, text: "t", color: "#fff", size: 1 }, 10, 2)).toMatchObject({
            size: 96,
        });
        expect(resizeAnnotation(step, 3, 1)).toMatchObject({ r: 12 });
        expect(resizeAnnotation(rect, 10, 1.5)).toMatchObject({ width: 15 });
        expect(resizeAnnotation(pix, 10, 1)).toBe(pix);
        const steps = renumberSteps([{ ...step, n: 2 }, rect, { ...step, n: 5 }]);
        expect(steps.map((a) => (a.kind === "step" ? a.n : 0))).toEqual([1, 0, 2]);
    });

    it("keeps whole lists on the undo and redo stacks", () => {
        let h = { list: [] as Annotation[], undo: [] as Annotation[][], redo: [] as Annotation[][] };
        h = commit(h, [rect]);
        h = commit(h, [rect, step]);
        h = undo(h);
        expect(h.list).toEqual([rect]);
        h = redo(h);
        expect(h.list).toEqual([rect, step]);
        h = undo(undo(h));
        expect(h.list).toEqual([]);
        expect(undo(h)).toBe(h);
        h = commit(h, [pen]);
        expect(h.redo).toEqual([]);
    });
});
