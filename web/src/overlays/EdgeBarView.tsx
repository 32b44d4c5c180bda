// The edge bar: a thin handle at the screen edge that opens into a column of mode discs when
// the pointer reaches it, and becomes a strip (cancel, level, finish) during a free-mode
// session. The page picks the shape; the shell sizes and docks the window to it.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { chordLabel, chordOf, sendCore, useCoreLink, useEngineEvents, useSurface } from "../shared/core";
import { levelToFraction } from "../shared/meter";
import { LATCH_MS } from "../hud/model";
import {
    BAR_CLOSE_ANIM_MS,
    BAR_CLOSE_DELAY_MS,
    barShape,
    chordFor,
    edgeOf,
    STRIP_ITEMS,
    visibleBarItems,
    type BarFlags,
} from "./edgebar";

function menubarReport(line: string): void {
    invoke("hud_report", { line: "menubar " + line }).catch(() => {});
}

const ICONS: Record<string, string> = {
    mic: "M8 2a2 2 0 0 1 2 2v4a2 2 0 0 1-4 0V4a2 2 0 0 1 2-2zM4 8a4 4 0 0 0 8 0M8 12v2",
    scratchpad: "M4 2h8v12H4zM6 5h4M6 8h4M6 11h2",
    grab: "M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3M6 6h4v4H6z",
    meeting:
        "M5.5 7a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM11 7a1.7 1.7 0 1 0 0-3.4M2 13c0-2 1.6-3.5 3.5-3.5S9 11 9 13M10.5 9.5c1.8 0 3.5 1.3 3.5 3.5",
    video: "M2 3h12v8H2zM6 14h4M8 7m-1.5 0a1.5 1.5 0 1 0 3 0 1.5 1.5 0 1 0-3 0",
    dictionary: "M2 3c2-1 4-1 6 1 2-2 4-2 6-1v10c-2-1-4-1-6 1-2-2-4-2-6-1zM8 4v10",
    translate: "M2 4h6M5 3v1c0 3-1.5 5-3 6M4 7c1 1.5 2.5 2.5 4 3M9 13l2.5-6 2.5 6M10 11h3",
    usage: "M8 2a6 6 0 1 0 0 12A6 6 0 0 0 8 2zM8 2v12",
    settings:
        "M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM8 1v2M8 13v2M1 8h2M13 8h2M3 3l1.4 1.4M11.6 11.6 13 13M3 13l1.4-1.4M11.6 4.4 13 3",
    cancel: "M4 4l8 8M12 4l-8 8",
    finish: "M3 8.5l3 3 7-7",
};

function Icon({ id }: { id: string }) {
    return (
        <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d={ICONS[id]} fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
        </svg>
    );
}

export function LevelBars({ finishing }: { finishing: boolean }) {
    const [values, setValues] = useState<number[]>([]);
    useEngineEvents((e) => {
        if (e.type === "level") setValues((v) => [...v, levelToFraction(e.level)].slice(-4));
    });
    const live = values.length > 0;
    const padded = [...Array(Math.max(0, 4 - values.length)).fill(0), ...values];
    return (
        <div class="mb-bars" aria-hidden="true" data-live={live ? "1" : undefined}>
            {padded.map((v, i) => (
                <i
                    key={i}
                    style={{
                        animationDelay: i * 110 + "ms",
                        height: !finishing && live ? 4 + v * 18 + "px" : undefined,
                    }}
                />
            ))}
        </div>
    );
}

export function EdgeBarView() {
    useSurface("menubar");
    const link = useCoreLink();
    const state = link.state.value;
    const config = link.config.value;
    const [freeActive, setFreeActive] = useState(false);
    const [meeting, setMeeting] = useState(false);
    const [recording, setRecording] = useState(false);
    const [expanded, setExpanded] = useState(false);
    const [closing, setClosing] = useState(false);
    const [hovered, setHovered] = useState<number | null>(null);
    const [edge, setEdge] = useState<"left" | "right">("right");
    const [resets, setResets] = useState(0);
    const seq = useRef(0);
    const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
    const latch = useRef<ReturnType<typeof setTimeout> | null>(null);

    const finishing = state === "hands_free_finishing";
    const inSession = freeActive || state === "free";
    const shape = barShape(inSession, expanded);
    const flags: BarFlags = { finishing, meeting, recording };
    const items = visibleBarItems(config);
    const chord = chordLabel(chordOf(config, link.ready.value));

    const cancelClose = () => {
        for (const t of timers.current.splice(0)) clearTimeout(t);
    };
    const expand = () => {
        cancelClose();
        setClosing(false);
        setExpanded(true);
    };
    const collapseLater = () => {
        cancelClose();
        setClosing(false);
        timers.current.push(
            setTimeout(() => {
                setClosing(true);
                timers.current.push(
                    setTimeout(() => {
                        setClosing(false);
                        setExpanded(false);
                    }, BAR_CLOSE_ANIM_MS),
                );
            }, BAR_CLOSE_DELAY_MS),
        );
    };
    const releaseLatch = () => {
        if (latch.current) clearTimeout(latch.current);
        latch.current = null;
    };

    useEngineEvents((e) => {
        if (e.type === "free") setFreeActive(e.active === true);
        if (e.type === "meeting") setMeeting(e.phase !== "stopped");
    });
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://recording", (p) => setRecording(p === true));
        subs.listen("menubar://reset", (p) => {
            setEdge(edgeOf(p));
            cancelClose();
            setClosing(false);
            setExpanded(false);
            setResets((r) => r + 1);
        });
        subs.listen("menubar://hover", (p) => {
            const h = (p ?? {}) as { side?: unknown; disc?: unknown; over?: unknown };
            setEdge(edgeOf(h.side));
            setHovered(typeof h.disc === "number" ? h.disc : null);
            if (h.over === true) expand();
            else collapseLater();
        });
        invoke("menubar_edge").then(
            (v) => {
                if (!subs.isClosed) setEdge(edgeOf(v));
            },
            (e) => menubarReport("could not read the docked edge: " + errorText(e)),
        );
        return () => {
            subs.close();
            cancelClose();
            releaseLatch();
        };
        // eslint-disable-next-line react-hooks/exhaustive-deps
    }, []);

    useEffect(releaseLatch, [inSession, finishing]);

    useEffect(() => {
        seq.current += 1;
        invoke("menubar_shape", { shape, seq: seq.current, discs: items.length }).catch((e) =>
            menubarReport("shape " + shape + " FAILED: " + errorText(e)),
        );
    }, [shape, items.length, resets]);

    const run = (id: string): Promise<unknown> => {
        switch (id) {
            case "mic":
            case "finish":
                return sendCore({ type: "free_toggle" });
            case "cancel":
                return sendCore({ type: "cancel" });
            case "scratchpad":
                return invoke("scratchpad_open");
            case "grab":
                return invoke("capture_start");
            case "meeting":
                return sendCore({ type: meeting ? "stop_meeting" : "start_meeting" });
            case "video":
                return invoke("record_toggle");
            case "dictionary":
                return invoke("dictadd_start");
            case "translate":
                return sendCore({ type: "translate" });
            case "usage":
                return sendCore({ type: "usage" });
            default:
                return invoke("show_settings");
        }
    };
    const click = (id: string) => {
        const toggle = id === "mic" || id === "finish";
        if (toggle) {
            if (latch.current) return menubarReport("click: " + id + " dropped \u2014 a toggle is already in flight");
            latch.current = setTimeout(() => {
                latch.current = null;
                menubarReport(`latch: no session event answered ${id} in ${LATCH_MS}ms \u2014 reopening`);
            }, LATCH_MS);
        }
        menubarReport("click: " + id);
        run(id).catch((e) => {
            menubarReport("click FAILED: " + id + ": " + errorText(e));
            if (toggle) releaseLatch();
        });
    };

    // The tip sits in a lane of the widest tip's size beside its disc, so that its own width never
    // depends on the disc's: it wraps only past that width, and no further.
    const tipOf = (label: string, chordText: string) => (
        <span class="mb-tip-lane">
            <span class="mb-tip" role="tooltip">
                {label}
                {chordText && (
                    <>
                        {" "}
                        <b>{chordText}</b>
                    </>
                )}
            </span>
        </span>
    );

    return (
        <div
            class={"mb-stage mb-" + edge}
            data-shape={shape}
            data-closing={closing && !inSession ? "" : undefined}
            onMouseLeave={collapseLater}
        >
            {shape === "strip" && (
                <div
                    class="mb-strip"
                    data-state={finishing ? "finishing" : "recording"}
                    onMouseEnter={expand}
                    onMouseMove={expand}
                >
                    {STRIP_ITEMS.map((item, i) => [
                        i === 1 ? <LevelBars key="bars" finishing={finishing} /> : null,
                        <button
                            key={item.id}
                            type="button"
                            class="mb-small"
                            aria-label={item.label}
                            disabled={finishing}
                            data-tip={hovered === i ? "" : undefined}
                            style={{ "--mb-i": String(i) }}
                            onClick={() => click(item.id)}
                        >
                            <Icon id={item.id} />
                            {tipOf(item.label, "")}
                        </button>,
                    ])}
                </div>
            )}
            {shape === "column" && (
                <div class="mb-column" onMouseEnter={expand} onMouseMove={expand} onMouseLeave={collapseLater}>
                    {items.map((item, i) => {
                        const label = item.label(flags);
                        return (
                            <button
                                key={item.id}
                                type="button"
                                class={"mb-btn" + (item.on?.(flags) ? " mb-btn-on" : "")}
                                aria-label={label}
                                disabled={item.disabled?.(flags) ?? false}
                                data-tip={hovered === i ? "" : undefined}
                                style={{ "--mb-i": String(i) }}
                                onClick={() => click(item.id)}
                            >
                                <Icon id={item.id} />
                                {tipOf(label, chordFor(item, flags, chord, config))}
                            </button>
                        );
                    })}
                </div>
            )}
            {shape === "pill" && <div class="mb-pill" aria-hidden="true" onMouseEnter={expand} onMouseMove={expand} />}
        </div>
    );
}
