// The last history the engine sent to the main window, asked for as soon as the engine is ready:
// choosing the Library tab then draws rows at once instead of after the engine's read of the
// file. The tab still asks again when it opens and draws that answer.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { sendCoreQuietly } from "../shared/core";
import { isEvent } from "../shared/engine";
import type { HistoryEvent } from "./model";

export const lastHistory = signal<HistoryEvent | null>(null);

/** Keeps `lastHistory` while the calling view is open, and asks once when the engine is ready. */
export function useHistoryCache(ready: boolean): void {
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (isEvent(p) && p.type === "history") lastHistory.value = p as unknown as HistoryEvent;
        });
        return () => subs.close();
    }, []);
    useEffect(() => {
        if (ready) sendCoreQuietly({ type: "get_history" });
    }, [ready]);
}
