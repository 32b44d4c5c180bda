// The recording pill: a dot, the clock, pause or resume and stop while a screen recording runs.
// The shell owns the state; the page's clock only fills in the seconds between two states.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { Glyph } from "../shared/glyph";
import { useSurface } from "../shared/core";
import { formatDuration } from "../shared/meter";

export const RECPILL_TICK_MS = 500;

export interface RecPillState {
    active: boolean;
    elapsed_secs: number;
    shy: boolean;
    paused: boolean;
}

const IDLE: RecPillState = { active: false, elapsed_secs: 0, shy: false, paused: false };

export function recpillReport(line: string): void {
    invoke("hud_report", { line: "recpill " + line }).catch(() => {});
}

function readState(v: unknown): RecPillState {
    if (!v || typeof v !== "object") return IDLE;
    const o = v as Partial<RecPillState>;
    const secs = typeof o.elapsed_secs === "number" && Number.isFinite(o.elapsed_secs) ? o.elapsed_secs : 0;
    return { active: o.active === true, elapsed_secs: secs, shy: o.shy === true, paused: o.paused === true };
}

function describeTarget(t: EventTarget | null): string {
    if (!(t instanceof Element)) return "?";
    const cls = t.getAttribute("class");
    return t.tagName.toLowerCase() + "." + (cls ? cls : "-");
}

export function RecPillView() {
    useSurface("recpill");
    const [state, setState] = useState<RecPillState>(IDLE);
    const [near, setNear] = useState(false);
    const [shown, setShown] = useState(0);
    const arrived = useRef(Date.now());
    useEffect(() => {
        recpillReport("page mounted");
        const subs = new Subscriptions();
        const apply = (v: unknown) => {
            if (subs.isClosed) return;
            const s = readState(v);
            recpillReport("state: active=" + s.active + " shy=" + s.shy + " elapsed=" + s.elapsed_secs + "s");
            arrived.current = Date.now();
            setState(s);
            setShown(s.elapsed_secs);
            if (!s.active) setNear(false);
        };
        invoke("recpill_state").then(apply, () => {});
        subs.listen("recpill://state", apply);
        subs.listen("recpill://near", (p) => setNear(p === true));
        return () => subs.close();
    }, []);
    useEffect(() => {
        if (!state.active || state.paused) return;
        const id = setInterval(
            () => setShown(state.elapsed_secs + Math.floor((Date.now() - arrived.current) / 1000)),
            RECPILL_TICK_MS,
        );
        return () => clearInterval(id);
    }, [state]);

    const { active, shy, paused } = state;
    if (!active) return <div class="recpill-stage" />;
    const clock = formatDuration(shown);
    const pauseCmd = paused ? "record_resume" : "record_pause";
    const click = (cmd: "record_pause" | "record_resume" | "record_toggle", name: string) => {
        recpillReport("click: " + name);
        invoke(cmd).catch((e) => recpillReport("click FAILED: " + name + ": " + errorText(e)));
    };
    const press = (e: PointerEvent) => {
        if (e.button !== 0) return recpillReport("pointerdown: ignored, button=" + e.button);
        const what = describeTarget(e.target);
        if (e.target instanceof Element && e.target.closest("button"))
            return recpillReport("pointerdown: " + what + " — let through to a button");
        recpillReport("pointerdown: " + what + " — starting a drag");
        e.preventDefault();
        invoke("recpill_drag", { grabX: e.clientX, grabY: e.clientY }).catch((err) =>
            recpillReport("drag FAILED: " + errorText(err)),
        );
    };
    let panel = "recpill";
    if (shy) panel += " recpill-panel-shy" + (near ? "" : " recpill-dim");
    const stopLabel = "Stop recording (" + clock + (paused ? ", paused" : "") + ")";
    return (
        <div class={shy ? "recpill-stage recpill-stage-shy" : "recpill-stage"}>
            <div class={panel} onPointerDown={press}>
                <span class={paused ? "recpill-dot recpill-dot-paused" : "recpill-dot"} aria-hidden="true" />
                {!shy && <span class="recpill-label">{paused ? "Paused" : "Recording"}</span>}
                <span
                    class="recpill-clock"
                    role="timer"
                    aria-label={(paused ? "Paused at " : "Recording for ") + clock}
                >
                    {clock}
                </span>
                <span class="recpill-actions">
                    {!shy && (
                        <button
                            class="recpill-icon"
                            title={paused ? "Resume recording" : "Pause recording"}
                            aria-label={paused ? "Resume recording" : "Pause recording"}
                            onClick={() => click(pauseCmd, pauseCmd)}
                        >
                            {paused ? (
                                <Glyph text="▶" />
                            ) : (
                                <svg class="glyph" viewBox="0 0 16 16" aria-hidden="true">
                                    <rect x="4" y="3" width="2.6" height="10" rx="0.6" fill="currentColor" />
                                    <rect x="9.4" y="3" width="2.6" height="10" rx="0.6" fill="currentColor" />
                                </svg>
                            )}
                        </button>
                    )}
                    <button
                        class="recpill-stop"
                        title="Stop recording and save the file"
                        aria-label={stopLabel}
                        onClick={() => click("record_toggle", "stop")}
                    >
                        <span class="recpill-square" aria-hidden="true" />
                        {!shy && "Stop"}
                    </button>
                </span>
            </div>
        </div>
    );
}
