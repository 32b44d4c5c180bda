// A long history is drawn a slice at a time: the first rows paint at once, and the next slice
// is drawn when the end of the drawn rows scrolls near. Filtering or searching starts over.
import { useEffect, useRef, useState } from "preact/hooks";

export const ROWS_FIRST = 200;
export const ROWS_MORE = 400;

export function useGrowingLimit(resetKey: string): [number, () => void] {
    const [drawn, setDrawn] = useState({ key: resetKey, limit: ROWS_FIRST });
    const limit = drawn.key === resetKey ? drawn.limit : ROWS_FIRST;
    // Forget the grown slice once the filter or search changes, even if it later changes back.
    useEffect(() => setDrawn((d) => (d.key === resetKey ? d : { key: resetKey, limit: ROWS_FIRST })), [resetKey]);
    const more = () =>
        setDrawn((d) => ({ key: resetKey, limit: (d.key === resetKey ? d.limit : ROWS_FIRST) + ROWS_MORE }));
    return [limit, more];
}

/** Marks the end of the drawn rows; asks for more when it comes within a screen of the view. */
export function MoreBelow({ more }: { more: () => void }) {
    const mark = useRef<HTMLDivElement>(null);
    const ask = useRef(more);
    ask.current = more;
    useEffect(() => {
        const el = mark.current;
        if (!el) return;
        const seen = new IntersectionObserver((e) => e.some((x) => x.isIntersecting) && ask.current(), {
            rootMargin: "0px 0px 100% 0px",
        });
        seen.observe(el);
        return () => seen.disconnect();
    }, []);
    return <div ref={mark} class="history-more" aria-hidden="true" />;
}
