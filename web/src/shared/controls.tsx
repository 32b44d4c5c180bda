// Small controls the settings sections, the sign-in form and the account chip share: the "i"
// help bubble, the busy dots, the two-step confirm button and the radio choice group.
import type { ComponentChildren } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";

export const HINT_CLOSE_DELAY_MS = 120;
const HINT_OPENED = "zorvik:hint-opened";
const MARGIN = 8;
const GAP = 7;

/** Where a help panel fits: flips sideways and upwards when the viewport is too small. */
export function placeHint(
    side: "start" | "end",
    above: boolean,
    trigger: { left: number; right: number; top: number; bottom: number },
    panel: { width: number; height: number },
    viewport: { width: number; height: number },
): { side: "start" | "end"; above: boolean } {
    if (panel.width === 0 && panel.height === 0) return { side, above };
    let s = side;
    if (s === "start") {
        if (trigger.left + panel.width + MARGIN > viewport.width && trigger.right - panel.width >= 0) s = "end";
    } else if (trigger.right - panel.width < 0 && trigger.left + panel.width + MARGIN <= viewport.width) s = "start";
    let a = above;
    if (!a && trigger.bottom + GAP + panel.height + MARGIN > viewport.height && trigger.top - GAP - panel.height >= 0)
        a = true;
    return { side: s, above: a };
}

export function HintBubble(props: { label: string; children: ComponentChildren; align?: "start" | "end" }) {
    const align = props.align ?? "start";
    const id = "hint-" + useId().replace(/[^a-zA-Z0-9_-]/g, "");
    const [open, setOpen] = useState(false);
    const [pinned, setPinned] = useState(false);
    const [side, setSide] = useState<"start" | "end">(align);
    const [above, setAbove] = useState(false);
    const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
    const pressed = useRef(false);
    const wrap = useRef<HTMLSpanElement>(null);
    const trigger = useRef<HTMLButtonElement>(null);
    const panel = useRef<HTMLSpanElement>(null);
    const openRef = useRef(open);
    openRef.current = open;

    const cancel = () => {
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = null;
    };
    const show = (pin: boolean) => {
        cancel();
        if (pin) setPinned(true);
        if (!openRef.current) {
            setSide(align);
            setAbove(false);
            setOpen(true);
            openRef.current = true;
            document.dispatchEvent(new CustomEvent(HINT_OPENED, { detail: id }));
        }
    };
    const hide = () => {
        cancel();
        setOpen(false);
        setPinned(false);
        openRef.current = false;
    };

    useEffect(() => cancel, []);
    useEffect(() => {
        const other = (e: Event) => {
            if ((e as CustomEvent).detail !== id) hide();
        };
        document.addEventListener(HINT_OPENED, other);
        return () => document.removeEventListener(HINT_OPENED, other);
        // eslint-disable-next-line react-hooks/exhaustive-deps -- id is stable for the bubble's life
    }, []);
    useEffect(() => {
        if (!open) return;
        const onKey = (e: KeyboardEvent) => {
            if (e.key !== "Escape") return;
            e.stopPropagation();
            hide();
            trigger.current?.focus();
        };
        const onPress = (e: PointerEvent) => {
            if (wrap.current && !wrap.current.contains(e.target as Node)) hide();
        };
        document.addEventListener("keydown", onKey, true);
        document.addEventListener("pointerdown", onPress, true);
        return () => {
            document.removeEventListener("keydown", onKey, true);
            document.removeEventListener("pointerdown", onPress, true);
        };
        // eslint-disable-next-line react-hooks/exhaustive-deps -- handlers only touch refs and setters
    }, [open]);
    useLayoutEffect(() => {
        if (!open || !panel.current || !trigger.current) return;
        const p = panel.current.getBoundingClientRect();
        const t = trigger.current.getBoundingClientRect();
        const vw = window.innerWidth || document.documentElement.clientWidth;
        const vh = window.innerHeight || document.documentElement.clientHeight;
        const next = placeHint(side, above, t, p, { width: vw, height: vh });
        if (next.side !== side) setSide(next.side);
        if (next.above !== above) setAbove(next.above);
    }, [open, side, above]);

    const panelClass = ["hint-panel", "hint-panel-" + side, above ? "hint-panel-above" : ""].filter(Boolean).join(" ");
    return (
        <span
            class="hint"
            ref={wrap}
            onPointerEnter={() => show(false)}
            onPointerLeave={() => {
                if (pinned) return;
                cancel();
                timer.current = setTimeout(() => {
                    timer.current = null;
                    setOpen(false);
                    openRef.current = false;
                }, HINT_CLOSE_DELAY_MS);
            }}
            onFocusOut={(e) => {
                const to = (e as FocusEvent).relatedTarget as Node | null;
                if (to && wrap.current && !wrap.current.contains(to)) hide();
            }}
        >
            <button
                type="button"
                class="hint-trigger"
                ref={trigger}
                aria-expanded={open ? "true" : "false"}
                aria-controls={open ? id : undefined}
                aria-describedby={open ? id : undefined}
                onPointerDown={() => {
                    pressed.current = true;
                }}
                onFocus={() => {
                    if (pressed.current) pressed.current = false;
                    else show(true);
                }}
                onClick={() => {
                    pressed.current = false;
                    if (open && pinned) hide();
                    else show(true);
                }}
            >
                <span aria-hidden="true">i</span>
                <span class="hint-name">About {props.label}</span>
            </button>
            {open && (
                <span class={panelClass} role="tooltip" id={id} ref={panel}>
                    {props.children}
                </span>
            )}
        </span>
    );
}

/** Paragraph inside a hint panel (a span: the panel sits inside phrasing content). */
export function HintP(props: { children: ComponentChildren }) {
    return <span class="hint-p">{props.children}</span>;
}

export function BusyDots(props: { label?: string }) {
    return (
        <span
            class="busy"
            role={props.label ? "status" : undefined}
            aria-label={props.label}
            aria-hidden={props.label ? undefined : "true"}
        >
            <span />
            <span />
            <span />
        </span>
    );
}

export function ArmedButton(props: {
    id: string;
    armed: string | null;
    busy: boolean;
    label: string;
    confirm: string;
    warning: string;
    onArm: (id: string | null) => void;
    onDo: () => void;
}) {
    if (props.armed !== props.id)
        return (
            <button type="button" disabled={props.busy} onClick={() => props.onArm(props.id)}>
                {props.label}
            </button>
        );
    return (
        <span class="row armed">
            <button type="button" class="primary" disabled={props.busy} onClick={props.onDo}>
                {props.confirm}
            </button>
            <button type="button" disabled={props.busy} onClick={() => props.onArm(null)}>
                Keep it
            </button>
            <span class="note">{props.warning}</span>
        </span>
    );
}

export interface ChoiceOption {
    value: string;
    label: string;
    detail: string;
    badge?: string;
    ticks?: string[];
}

function Tick() {
    return (
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M2 6.5l2.5 2.5L10 3.5" fill="none" stroke="currentColor" stroke-width="1.6" />
        </svg>
    );
}

export function ChoiceGroup(props: {
    name: string;
    legend: string;
    caption?: string;
    options: readonly ChoiceOption[];
    value: string;
    onPick: (value: string) => void;
    tight?: boolean;
}) {
    const base = "mc-" + useId().replace(/[^a-zA-Z0-9_-]/g, "");
    return (
        <fieldset class="mc-group">
            <legend class="mc-head">
                {props.legend}
                {props.caption && <span class="mc-count"> {props.caption}</span>}
            </legend>
            <div class={props.tight ? "mc-answers mc-answers-tight" : "mc-answers"}>
                {props.options.map((o) => (
                    <label
                        key={o.value}
                        class={o.badge ? "mc-answer mc-answer-rec" : "mc-answer"}
                        data-on={o.value === props.value ? "1" : "0"}
                    >
                        <input
                            type="radio"
                            class="mc-dial"
                            name={props.name}
                            value={o.value}
                            checked={o.value === props.value}
                            onChange={() => props.onPick(o.value)}
                            aria-labelledby={base + "-" + o.value}
                            aria-describedby={base + "-" + o.value + "-note"}
                        />
                        <span class="mc-body">
                            <span class="mc-title">
                                <b id={base + "-" + o.value}>{o.label}</b>
                                {o.badge && <span class="mc-badge">{o.badge}</span>}
                            </span>
                            <span class="mc-note" id={base + "-" + o.value + "-note"}>
                                {o.detail}
                            </span>
                            {o.ticks && (
                                <span class="mc-ticks">
                                    {o.ticks.map((t) => (
                                        <span class="mc-tick" key={t}>
                                            <Tick /> {t}
                                        </span>
                                    ))}
                                </span>
                            )}
                        </span>
                    </label>
                ))}
            </div>
        </fieldset>
    );
}

/**
 * Local state that starts over from `source` whenever a new `source` object arrives. Done while
 * rendering rather than in an effect: an effect left pending from the first render would run
 * on the first edit and wipe what the user just typed.
 */
export function useResetOn<S, T>(source: S, initial: (source: S) => T): [T, (next: T | ((prev: T) => T)) => void] {
    const [state, setState] = useState<T>(() => initial(source));
    const [seen, setSeen] = useState(source);
    if (seen !== source) {
        setSeen(source);
        const fresh = initial(source);
        setState(fresh);
        return [fresh, setState];
    }
    return [state, setState];
}
/** How long an armed confirmation waits before it disarms by itself. */
export const ARM_TIMEOUT_MS = 8000;

/**
 * The one armed confirmation of a view: disarms by itself after `ARM_TIMEOUT_MS`, and on Escape
 * anywhere in the window.
 */
export function useArmed<T>(): [T | null, (v: T | null) => void] {
    const [armed, setArmed] = useState<T | null>(null);
    useEffect(() => {
        if (armed === null) return;
        const timer = setTimeout(() => setArmed(null), ARM_TIMEOUT_MS);
        const onKey = (e: KeyboardEvent) => {
            if (e.key === "Escape") setArmed(null);
        };
        window.addEventListener("keydown", onKey);
        return () => {
            clearTimeout(timer);
            window.removeEventListener("keydown", onKey);
        };
    }, [armed]);
    return [armed, setArmed];
}
