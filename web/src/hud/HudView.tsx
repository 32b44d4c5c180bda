// The heads-up display: a status row (dot, meter or clock, label, actions) under a folding mode row.
import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef } from "preact/hooks";
import { chordLabel, chordOf, isControlVisible, modeKeyOf, stateLabel, useCoreLink, useSurface } from "../shared/core";
import { Glyph, SymbolText } from "../shared/glyph";
import { ElapsedTimer, LevelMeter, meterModeOf } from "../shared/meter";
import { buttonGlyph, HudModel, hudModesFor, paletteButtons, REF_KIND_ICONS } from "./model";

const ON_TOOLTIPS: Record<string, string> = {
    meeting: " (click to stop and finalize)",
    video: " (click to stop and save)",
    free: " (click to finish: pastes and saves the note)",
};

function Gear() {
    return (
        <svg viewBox="0 0 16 16" aria-hidden="true">
            <circle cx="8" cy="8" r="2.2" fill="none" stroke="currentColor" stroke-width="1.5" />
            <path
                d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4"
                stroke="currentColor"
                stroke-width="1.5"
                stroke-linecap="round"
            />
        </svg>
    );
}

function Star() {
    return (
        <svg viewBox="0 0 16 16" aria-hidden="true">
            <path d="M8 1 9.6 6.4 15 8 9.6 9.6 8 15 6.4 9.6 1 8 6.4 6.4Z" fill="currentColor" />
        </svg>
    );
}

function Cross() {
    return (
        <svg viewBox="0 0 16 16" aria-hidden="true">
            <path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
        </svg>
    );
}

function Square() {
    return (
        <svg viewBox="0 0 16 16" aria-hidden="true">
            <rect x="3" y="3" width="10" height="10" rx="2.5" fill="currentColor" />
        </svg>
    );
}

/**
 * A message that three lines of its room cannot hold takes four in a smaller size, so that the
 * row keeps its height; one that four cannot hold ends in an ellipsis, the tooltip holding the rest.
 */
function fitMessage(el: HTMLElement | null) {
    if (!el) return;
    el.removeAttribute("data-fit");
    if (el.matches(".hud-fail, .hud-confirm, .hud-warn") && el.scrollHeight > el.clientHeight + 1)
        el.setAttribute("data-fit", "dense");
}

/** Fits the label after each drawing, once the fonts have come and whenever its width changes:
 * the window is resized or shown (a hidden one had no room to measure in), or the clock beside it
 * grows a digit. */
function useMessageFit(label: RefObject<HTMLElement>) {
    const watch = useRef<{ observer: ResizeObserver | null; el: HTMLElement | null; width: number }>({
        observer: null,
        el: null,
        width: -1,
    });
    useLayoutEffect(() => {
        fitMessage(label.current);
        const w = watch.current;
        if (w.observer && w.el !== label.current) {
            if (w.el) w.observer.unobserve(w.el);
            w.el = label.current;
            w.width = -1;
            if (w.el) w.observer.observe(w.el);
        }
    });
    useEffect(() => {
        let live = true;
        const w = watch.current;
        void document.fonts?.ready.then(() => live && fitMessage(label.current));
        if (typeof ResizeObserver !== "undefined") {
            // Only a new width calls for a new fit: the denser size changes the height itself.
            w.observer = new ResizeObserver((entries) => {
                const width = entries[entries.length - 1].contentRect.width;
                if (width === w.width) return;
                w.width = width;
                fitMessage(label.current);
            });
            w.el = label.current;
            if (w.el) w.observer.observe(w.el);
        }
        return () => {
            live = false;
            w.observer?.disconnect();
            w.observer = null;
            w.el = null;
        };
    }, [label]);
}

/** A chord for a narrow key cap: each key may start a line. */
function chordLines(chord: string) {
    return chord.split("+").map((key, i) => (i === 0 ? key : [<wbr key={i} />, "+" + key]));
}

export function HudView() {
    useSurface("hud");
    const link = useCoreLink();
    const model = useMemo(() => new HudModel(link), [link]);
    const panelRef = useRef<HTMLDivElement>(null);
    const labelRef = useRef<HTMLSpanElement>(null);
    useMessageFit(labelRef);
    useEffect(() => {
        model.panel = panelRef.current;
        model.open();
        return () => model.close();
    }, [model]);

    const state = link.state.value;
    const config = link.config.value;
    const chord = chordLabel(chordOf(config, link.ready.value));
    const busy = state === "processing" || state === "hands_free_finishing";
    const free = state === "free";
    const idle = state === "idle";
    const visible = model.visibleControls();
    const buttons = paletteButtons(config);
    const rowShown = model.rowShown.value;
    const receipt = model.receipt.value;
    const confirmation = model.confirmation.value;
    const warning = model.warning();
    const refs = model.refCount.value;

    let label;
    if (receipt) {
        label = (
            <span ref={labelRef} class="hud-label hud-fail" title={receipt.detail}>
                <b>
                    <SymbolText text="✗" />
                </b>{" "}
                {receipt.short}
            </span>
        );
    } else if (confirmation) {
        const glyph = REF_KIND_ICONS[confirmation.kind] ?? "";
        label = (
            <span
                ref={labelRef}
                class="hud-label hud-confirm"
                title={"ref " + confirmation.n + " (" + confirmation.kind + ") — " + confirmation.preview}
            >
                <b>
                    <SymbolText text="✓" />
                </b>
                <SymbolText text={" ref " + confirmation.n + " " + glyph + " " + confirmation.preview} />
            </span>
        );
    } else if (warning) {
        label = (
            <span ref={labelRef} class="hud-label hud-warn" title={warning.detail}>
                <b>!</b> {warning.short}
            </span>
        );
    } else if (free) {
        label = null;
    } else {
        label = (
            <span ref={labelRef} class="hud-label hud-name">
                {idle && rowShown ? "Choose a mode" : stateLabel(state)}
            </span>
        );
    }

    return (
        <div class="hud-stack">
            <div
                ref={panelRef}
                class={rowShown ? "hud-panel hud-panel-open" : "hud-panel"}
                onPointerEnter={() => model.pointerEnter()}
                onPointerLeave={() => model.pointerLeave()}
            >
                {/* Folded, its buttons are out of reach of the pointer, Tab and assistive technology. */}
                <div class="hud-modes" aria-hidden={rowShown ? undefined : "true"} inert={!rowShown}>
                    {hudModesFor(config).map((m) => {
                        const key = modeKeyOf(config, m.mode);
                        const caption = key ? m.label + " — " + key : m.label;
                        const on =
                            (m.mode === "free" && free) ||
                            (m.mode === "meeting" && model.meetingActive.value) ||
                            (m.mode === "video" && model.recordingActive.value);
                        return (
                            <button
                                key={m.mode}
                                class={on ? "hud-mode hud-mode-on" : "hud-mode"}
                                data-mode={m.mode}
                                title={on ? caption + (ON_TOOLTIPS[m.mode] ?? "") : caption}
                                onClick={() =>
                                    model.click(
                                        "mode " + m.mode + " (" + m.label + ")",
                                        model.modeAction(m.mode),
                                        m.mode === "free",
                                    )
                                }
                            >
                                <Glyph text={m.icon} />
                                {key && <kbd>{key}</kbd>}
                            </button>
                        );
                    })}
                    {buttons.map((b) => {
                        const name = b.label || b.id;
                        return (
                            <button
                                key={"custom-" + b.id}
                                class="hud-mode"
                                data-button={b.id}
                                title={b.key ? name + " — " + b.key.toUpperCase() : name}
                                onClick={() =>
                                    model.click("custom " + b.id, { engine: { type: "custom_action", id: b.id } })
                                }
                            >
                                <Glyph text={buttonGlyph(b.icon, name)} />
                                {b.key && <kbd>{b.key.toUpperCase()}</kbd>}
                            </button>
                        );
                    })}
                    {model.palette.value === "pinned" && (
                        <button
                            class="hud-mode"
                            title="Dismiss — or tap the menu key once"
                            onClick={() => model.click("palette dismiss", { engine: { type: "palette_dismiss" } })}
                        >
                            <Glyph text="✕" />
                        </button>
                    )}
                </div>
                <div class="hud-row" data-state={state} data-receipt={receipt || confirmation ? "1" : undefined}>
                    <span class="hud-dot" />
                    {!free && <LevelMeter mode={meterModeOf(state)} />}
                    {label}
                    {free && (
                        <span class="hud-session">
                            <ElapsedTimer running={free} />
                            <span class="hud-refs">{refs + (refs === 1 ? " ref" : " refs")}</span>
                        </span>
                    )}
                    <div class="hud-actions">
                        {free && isControlVisible(visible, "hud.toolbar") && (
                            <button
                                class="hud-ref hud-chord"
                                title={"Open the toolbar at the cursor (text, grabs, elements) — or tap " + chord}
                                onClick={() => model.click("free: open toolbar", { engine: { type: "show_toolbar" } })}
                            >
                                <kbd>{chordLines(chord)}</kbd>
                            </button>
                        )}
                        {free && (
                            <button
                                class="hud-primary"
                                title={
                                    "Finish — then click where the note should be pasted (double-tap " +
                                    chord +
                                    " pastes at the caret directly)"
                                }
                                onClick={() => model.click("free: finish", { engine: { type: "free_toggle" } }, true)}
                            >
                                <Square />
                            </button>
                        )}
                        {!free && isControlVisible(visible, "hud.start") && (
                            <button
                                class="hud-start"
                                title={
                                    busy
                                        ? "Busy finishing the last recording"
                                        : "Start free mode (records until stopped — tap " + chord + " for the toolbar)"
                                }
                                disabled={busy}
                                onClick={() => model.click("free: start", { engine: { type: "toggle" } }, true)}
                            >
                                <Star />
                            </button>
                        )}
                        <button
                            class="hud-settings"
                            title="Settings"
                            onClick={() => model.click("settings", { desktop: "show_settings" })}
                        >
                            <Gear />
                        </button>
                        <button
                            class="hud-cancel"
                            title={
                                free
                                    ? "Discard the session (narrative and references are lost)"
                                    : busy
                                      ? "Too late to cancel"
                                      : "Cancel (discards the recording)"
                            }
                            disabled={busy}
                            onClick={() =>
                                model.click(free ? "free: discard" : "cancel", { engine: { type: "cancel" } })
                            }
                        >
                            <Cross />
                        </button>
                    </div>
                </div>
            </div>
        </div>
    );
}
