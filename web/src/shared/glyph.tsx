// Symbols the pages draw. The bundled fonts cover Latin text only, and a desktop without CJK or
// symbol fonts would show an empty box for "文" or "✕": these are drawn as lines instead.
import type { JSX } from "preact";

const S = { fill: "none", stroke: "currentColor", "stroke-width": 1.5, "stroke-linecap": "round" } as const;

const DRAWN: Record<string, () => JSX.Element> = {
    "\u2715": () => <path {...S} d="M4 4l8 8M12 4l-8 8" />,
    "\u6587": () => (
        <g {...S}>
            <path d="M8 1.8v1.6M2.4 4.4h11.2" />
            <path d="M5 4.6c1 3.4 3.6 7 8.4 9.4M11 4.6c-1 3.4-3.6 7-8.4 9.4" />
        </g>
    ),
    "\u25a3": () => (
        <g {...S}>
            <rect x="2.5" y="2.5" width="11" height="11" rx="1" />
            <rect x="5.5" y="5.5" width="5" height="5" fill="currentColor" stroke="none" />
        </g>
    ),
    "\u2726": () => <path fill="currentColor" d="M8 1.5l1.6 4.9 4.9 1.6-4.9 1.6L8 14.5 6.4 9.6 1.5 8l4.9-1.6z" />,
    "\u25c9": () => (
        <g>
            <circle {...S} cx="8" cy="8" r="6" />
            <circle cx="8" cy="8" r="3" fill="currentColor" />
        </g>
    ),
    "\u25b6": () => <path fill="currentColor" d="M4.5 2.8v10.4L13 8z" />,
    "\u25d0": () => (
        <g>
            <circle {...S} cx="8" cy="8" r="6" />
            <path fill="currentColor" d="M8 2a6 6 0 0 0 0 12z" />
        </g>
    ),
    "\u270e": () => <path {...S} d="M3 13l1-3.5 7-7 2.5 2.5-7 7zM9.8 3.7l2.5 2.5" />,
    "\u2316": () => (
        <g {...S}>
            <circle cx="8" cy="8" r="4.5" />
            <path d="M8 1.5v4M8 10.5v4M1.5 8h4M10.5 8h4" />
        </g>
    ),
    "\u25c8": () => (
        <g>
            <path {...S} d="M8 1.8L14.2 8 8 14.2 1.8 8z" />
            <path fill="currentColor" d="M8 5.2L10.8 8 8 10.8 5.2 8z" />
        </g>
    ),
    // Arrows and marks inside running text.
    "\u2192": () => <path {...S} d="M2.5 8h10.5M9.5 4.5L13 8l-3.5 3.5" />,
    "\u2197": () => <path {...S} d="M4 12l8-8M6 4h6v6" />,
    "\u2196": () => <path {...S} d="M12 12L4 4M4 10V4h6" />,
    "\u21c4": () => <path {...S} d="M2.5 5.5h11M10.5 2.5l3 3-3 3M13.5 10.5h-11M5.5 7.5l-3 3 3 3" />,
    "\u2713": () => <path {...S} d="M3 8.5l3 3L13 4.5" />,
    "\u2717": () => <path {...S} d="M4 4l8 8M12 4l-8 8" />,
    "\u2261": () => <path {...S} d="M3 4.5h10M3 8h10M3 11.5h10" />,
    "\u25be": () => <path fill="currentColor" d="M4 6.5h8L8 11z" />,
    // Template and tool icons.
    "\u2317": () => <path {...S} d="M6 2.5l-1 11M11 2.5l-1 11M2.5 6h11M2 10.5h11" />,
    "\u2398": () => (
        <g {...S}>
            <rect x="5.5" y="5.5" width="8" height="8" rx="1" />
            <path d="M10.5 3V2.5h-8v8H3" />
        </g>
    ),
    "\u25ed": () => <rect {...S} x="2" y="4.5" width="12" height="7" />,
    "\u25ef": () => <circle {...S} cx="8" cy="8" r="6" />,
    "\u2586": () => <rect fill="currentColor" x="2" y="5" width="12" height="9" />,
    "\u25a9": () => (
        <g>
            <rect {...S} x="2.5" y="2.5" width="11" height="11" />
            <path
                {...S}
                stroke-width="1"
                d="M2.5 6l3.5-3.5M2.5 10L10 2.5M3 13.5L13.5 3M6 13.5L13.5 6M10 13.5l3.5-3.5"
            />
        </g>
    ),
    "\u2460": () => (
        <g>
            <circle {...S} cx="8" cy="8" r="6" />
            <path {...S} d="M7 6l1.3-1V11.3M6.6 11.3h3" />
        </g>
    ),
};

/** True when `text` is one of the symbols drawn here rather than set in a font. */
export function isDrawnGlyph(text: string): boolean {
    return Object.prototype.hasOwnProperty.call(DRAWN, text);
}

/**
 * A symbol or a short text: drawn symbols come out as an inline picture of the text's size,
 * anything else as the text itself. The picture is hidden from assistive technology; the
 * control around it carries the name.
 */
export function Glyph({ text, class: cls }: { text: string; class?: string }) {
    const draw = isDrawnGlyph(text) ? DRAWN[text] : null;
    if (!draw) return <span class={cls}>{<SymbolText text={text} />}</span>;
    return (
        <svg class={"glyph" + (cls ? " " + cls : "")} viewBox="0 0 16 16" aria-hidden="true" data-glyph={text}>
            {draw()}
        </svg>
    );
}

/** Runs of `text`: plain text, and single symbols that are drawn here. */
export function symbolRuns(text: string): { text: string; drawn: boolean }[] {
    const runs: { text: string; drawn: boolean }[] = [];
    let plain = "";
    for (const ch of text) {
        if (isDrawnGlyph(ch)) {
            if (plain) runs.push({ text: plain, drawn: false });
            plain = "";
            runs.push({ text: ch, drawn: true });
        } else plain += ch;
    }
    if (plain) runs.push({ text: plain, drawn: false });
    return runs;
}

/**
 * Running text whose drawn symbols come out as pictures. Each symbol's character stays in the
 * text, out of sight, for copying and for assistive technology.
 */
export function SymbolText({ text }: { text: string }) {
    const runs = symbolRuns(text);
    if (!runs.some((r) => r.drawn)) return <>{text}</>;
    return (
        <>
            {runs.map((r, i) =>
                r.drawn ? (
                    <span class="glyph-text" data-glyph={r.text} key={i}>
                        <svg class="glyph" viewBox="0 0 16 16" aria-hidden="true">
                            {DRAWN[r.text]()}
                        </svg>
                        <span class="glyph-copy">{r.text}</span>
                    </span>
                ) : (
                    r.text
                ),
            )}
        </>
    );
}
