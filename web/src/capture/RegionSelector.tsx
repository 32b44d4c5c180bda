// The frozen screen under a veil: hover a window, drag a region, Enter for the whole screen,
// Tab or a digit for another screen.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { drawSelector, type Frame } from "./draw";
import {
    type Box,
    type FrameMeta,
    helpLine,
    highlightOf,
    screenForKey,
    SELECT_IDLE,
    selectMove,
    selectPress,
    selectRelease,
    type SelectState,
} from "./model";

interface Props {
    bitmap: Frame;
    meta: FrameMeta;
    notice: string;
    switching: boolean;
    onSwitch: (index: number) => void;
    onSelect: (box: Box) => void;
    onCancel: () => void;
}

export function RegionSelector({ bitmap, meta, notice, switching, onSwitch, onSelect, onCancel }: Props) {
    const canvas = useRef<HTMLCanvasElement>(null);
    const [sel, setSel] = useState<SelectState>(SELECT_IDLE);
    const selRef = useRef(sel);
    selRef.current = sel;
    const whole: Box = { x1: 0, y1: 0, x2: meta.width, y2: meta.height };
    const hl = highlightOf(sel, meta);

    // Drawn before the frame is painted, so the first frame shown already holds the picture.
    useLayoutEffect(() => {
        const ctx = canvas.current?.getContext("2d");
        if (ctx) drawSelector(ctx, bitmap, meta.width, meta.height, meta.scale, hl);
    });

    useEffect(() => {
        const onKey = (e: KeyboardEvent) => {
            if (e.key === "Escape") return onCancel();
            if (e.key === "Enter") return onSelect(whole);
            const to = screenForKey(meta, e.key, e.shiftKey);
            if (e.key === "Tab" && meta.monitors.length >= 2) e.preventDefault();
            if (to !== null) onSwitch(to);
        };
        window.addEventListener("keydown", onKey);
        return () => window.removeEventListener("keydown", onKey);
    });

    const point = (e: PointerEvent) => {
        const r = canvas.current!.getBoundingClientRect();
        return { x: ((e.clientX - r.left) / r.width) * meta.width, y: ((e.clientY - r.top) / r.height) * meta.height };
    };
    const down = (e: PointerEvent) => {
        const p = point(e);
        setSel(selectPress(selRef.current, p.x, p.y));
    };
    const move = (e: PointerEvent) => {
        const p = point(e);
        setSel(selectMove(selRef.current, meta.windows, p.x, p.y));
    };
    const up = (e: PointerEvent) => {
        const p = point(e);
        const { state, picked } = selectRelease(selRef.current, meta.windows, p.x, p.y);
        setSel(state);
        if (picked) onSelect(picked);
    };
    const many = meta.monitors.length >= 2;
    const classes = "cap-root cap-select" + (meta.record ? " cap-record" : "");
    return (
        <div class={classes}>
            <canvas
                ref={canvas}
                class="cap-fill"
                width={meta.width}
                height={meta.height}
                aria-label="Frozen screen"
                onPointerDown={down}
                onPointerMove={move}
                onPointerUp={up}
                onPointerLeave={() => setSel({ ...selRef.current, hover: null })}
            />
            {meta.record && (
                <button
                    type="button"
                    class={"cap-full" + (sel.drag ? " cap-inert" : "")}
                    tabIndex={-1}
                    title="Record the whole screen — Enter"
                    disabled={switching}
                    onClick={(e) => {
                        (e.currentTarget as HTMLElement).blur();
                        onSelect(whole);
                    }}
                >
                    <span class="cap-dot" aria-hidden="true" />
                    {"Record " + (many ? `screen ${meta.active + 1}` : "the whole screen")}
                    <span class="cap-size">{` ${meta.width} × ${meta.height}`}</span>
                </button>
            )}
            {!hl && <div class="cap-help">{helpLine(meta)}</div>}
            {many && (
                <div class="cap-screens">
                    {meta.monitors.map((m) => (
                        <button
                            type="button"
                            key={m.index}
                            class={m.index === meta.active ? "active" : ""}
                            title={`${m.width} × ${m.height}` + (m.primary ? " · primary" : "")}
                            disabled={switching}
                            onClick={(e) => {
                                (e.currentTarget as HTMLElement).blur();
                                if (m.index !== meta.active) onSwitch(m.index);
                            }}
                        >
                            {`Screen ${m.index + 1}`}
                        </button>
                    ))}
                </div>
            )}
            {notice !== "" && (
                <div class="cap-flash" role="status">
                    {notice}
                </div>
            )}
        </div>
    );
}
