// The pick overlay: outlines the element under the pointer while the engine's pick runs. The
// window is click-through; the engine takes the click or Escape that ends the pick.
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, Subscriptions } from "../bridge";
import { useSurface } from "../shared/core";
import {
    NO_PICK,
    PICK_LABEL_MAX_WIDTH,
    PICK_LABEL_ROOM,
    pickBox,
    pickDescription,
    pickLabel,
    readPickState,
    type PickState,
} from "./pick";

export function PickOverlay() {
    useSurface("pick");
    // Nothing is known, or described, until the shell's first answer.
    const [known, setKnown] = useState<PickState | null>(null);
    const state = known ?? NO_PICK;
    const [warm, setWarm] = useState(false);
    const described = useRef("");
    useEffect(() => {
        const subs = new Subscriptions();
        const ask = () =>
            invoke("pick_current").then(
                (v) => !subs.isClosed && setKnown(readPickState(v)),
                () => !subs.isClosed && setKnown(NO_PICK),
            );
        ask();
        subs.listen("pick://hover", ask);
        return () => subs.close();
    }, []);
    const hover = state.active ? state.hover : null;
    const dpr = window.devicePixelRatio || 1;
    const line = known ? pickDescription(known, dpr) : "";
    useEffect(() => {
        if (line === "" || line === described.current) return;
        described.current = line;
        invoke("plugin:event|emit", { event: "pick://rendered", payload: line }).catch(() => {});
    }, [line]);
    // The first outline appears in place; later ones glide from the last element.
    const hovering = hover !== null;
    useEffect(() => {
        if (!hovering) {
            setWarm(false);
            return;
        }
        if (warm) return;
        const id = requestAnimationFrame(() => setWarm(true));
        return () => cancelAnimationFrame(id);
    }, [hovering, warm]);
    if (!state.active) return null;
    const box = hover ? pickBox(hover, dpr) : null;
    let labelClass = "pick-label";
    if (box && box.top < PICK_LABEL_ROOM) labelClass += " pick-label-below";
    if (box && box.left + PICK_LABEL_MAX_WIDTH > window.innerWidth) labelClass += " pick-label-right";
    return (
        <div class="pick-stage">
            {box && hover && (
                <div
                    class={warm ? "pick-outline pick-warm" : "pick-outline"}
                    style={{
                        left: box.left + "px",
                        top: box.top + "px",
                        width: box.width + "px",
                        height: box.height + "px",
                    }}
                >
                    <span class={labelClass}>{pickLabel(hover)}</span>
                </div>
            )}
            <div class="pick-hint">
                <b>Click</b> to capture the element <span class="pick-dim">·</span> <b>Esc</b> to cancel
            </div>
        </div>
    );
}
