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
    if (!draw) return <span class={cls}>{text}</span>;
    return (
        <svg class={"glyph" + (cls ? " " + cls : "")} viewBox="0 0 16 16" aria-hidden="true" data-glyph={text}>
            {draw()}
        </svg>
    );
}
