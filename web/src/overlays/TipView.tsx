// The tip: one status pill above the pointer, or nothing (the window stays transparent).
import { useEffect, useState } from "preact/hooks";
import { invoke, Subscriptions } from "../bridge";
import { useSurface } from "../shared/core";

export function TipView() {
    useSurface("tip");
    const [tip, setTip] = useState("");
    useEffect(() => {
        const subs = new Subscriptions();
        invoke<string>("tip_current").then(
            (t) => {
                if (!subs.isClosed && typeof t === "string") setTip(t);
            },
            () => {},
        );
        subs.listen("tip://message", (p) => setTip(typeof p === "string" ? p : ""));
        return () => subs.close();
    }, []);
    return (
        <div class="tip-stage">
            {tip !== "" && (
                <div class="tip-pill" role="status">
                    <span>{tip}</span>
                    {tip === "Transcribing" && (
                        <span class="tip-dots" aria-hidden="true">
                            <i />
                            <i />
                            <i />
                        </span>
                    )}
                </div>
            )}
        </div>
    );
}
