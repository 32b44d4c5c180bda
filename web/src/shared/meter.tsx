// The input-level meter and the clock texts shared by the overlays and the main window.
import { useEffect, useState } from "preact/hooks";
import { useEngineEvents } from "./core";

export const METER_SEGMENTS = 18;
export const METER_CLIP_FROM = 14;
export const METER_FLOOR_DB = -60;
export const PEAK_FALL_MS = 1200;
export const LEVEL_INTERVAL_MS = 60;
export const ELAPSED_TICK_MS = 1000;
const PEAK_STEP = LEVEL_INTERVAL_MS / PEAK_FALL_MS;

export type MeterMode = "armed" | "listening" | "decoding";

export function meterModeOf(state: string): MeterMode {
    if (state === "processing" || state === "hands_free_finishing") return "decoding";
    if (state === "idle") return "armed";
    return "listening";
}

export function levelToFraction(value: unknown): number {
    if (typeof value !== "number" || !Number.isFinite(value) || value <= 0) return 0;
    const d = 20 * Math.log10(Math.min(1, value));
    if (d <= METER_FLOOR_DB) return 0;
    return Math.min(1, (d - METER_FLOOR_DB) / -METER_FLOOR_DB);
}

/** The next peak after a level: drops at once on silence, else falls slowly behind the level. */
export function nextPeak(prevPeak: number, level: number): number {
    if (level === 0) return 0;
    return Math.max(level, prevPeak - PEAK_STEP);
}

export function formatDuration(seconds: unknown): string {
    let s = typeof seconds === "number" && Number.isFinite(seconds) ? Math.floor(seconds) : 0;
    if (s < 0) s = 0;
    const hours = Math.floor(s / 3600);
    const minutes = Math.floor((s % 3600) / 60);
    const secs = String(s % 60).padStart(2, "0");
    if (hours > 0) return `${hours}:${String(minutes).padStart(2, "0")}:${secs}`;
    return `${minutes}:${secs}`;
}

function Bank({ lit, style }: { lit: boolean; style?: Record<string, string> }) {
    const segs = [];
    for (let i = 0; i < METER_SEGMENTS; i++) {
        const clip = lit && i >= METER_CLIP_FROM;
        segs.push(<span key={i} class={clip ? "hud-meter-seg hud-meter-clip" : "hud-meter-seg"} />);
    }
    return (
        <span class={lit ? "hud-meter-bank hud-meter-lit" : "hud-meter-bank hud-meter-track"} style={style}>
            {segs}
        </span>
    );
}

/**
 * Whether the window is on screen and, when `needFocus`, has the keyboard focus. The pages are
 * painted in software: an idle animation left running costs a share of a processor.
 */
export function useWindowActive(needFocus: boolean): boolean {
    const read = () => document.visibilityState !== "hidden" && (!needFocus || document.hasFocus());
    const [active, setActive] = useState(read);
    useEffect(() => {
        const update = () => setActive(read());
        update();
        document.addEventListener("visibilitychange", update);
        window.addEventListener("focus", update);
        window.addEventListener("blur", update);
        return () => {
            document.removeEventListener("visibilitychange", update);
            window.removeEventListener("focus", update);
            window.removeEventListener("blur", update);
        };
        // eslint-disable-next-line react-hooks/exhaustive-deps -- read depends only on needFocus
    }, [needFocus]);
    return active;
}

/**
 * The level meter. Its idle breathing and decoding sweep stand still while the window is hidden,
 * and, with `stillUnfocused` (a window the user switches away from), while it lacks the focus.
 */
export function LevelMeter({ mode, stillUnfocused = false }: { mode: MeterMode; stillUnfocused?: boolean }) {
    const active = useWindowActive(stillUnfocused);
    const [meter, setMeter] = useState({ level: 0, peak: 0 });
    useEngineEvents((p) => {
        if (p.type !== "level") return;
        const level = levelToFraction(p.level);
        setMeter((m) => ({ level, peak: nextPeak(m.peak, level) }));
    });
    const live = mode === "listening";
    return (
        <span class="hud-meter" data-meter={mode} data-still={active ? undefined : ""} aria-hidden="true">
            <Bank lit={false} />
            <Bank lit={true} style={live ? { clipPath: `inset(0 ${(1 - meter.level) * 100}% 0 0)` } : undefined} />
            {live && meter.peak > 0 && (
                <span class="hud-meter-peak" style={{ left: `${Math.min(100, meter.peak * 100)}%` }} />
            )}
        </span>
    );
}

export function ElapsedTimer({ running }: { running: boolean }) {
    const [elapsedMs, setElapsedMs] = useState(0);
    useEffect(() => {
        setElapsedMs(0);
        if (!running) return;
        const start = Date.now();
        const tick = setInterval(() => setElapsedMs(Date.now() - start), ELAPSED_TICK_MS);
        return () => clearInterval(tick);
    }, [running]);
    return <span class="hud-elapsed">{formatDuration(running ? elapsedMs / 1000 : 0)}</span>;
}
