// Dates and times as the user's locale writes them; a text that is not a time is shown as it is.
// The formatters are made once: making one per call is slow in the shell's web engine.

function parse(iso: string): Date | null {
    if (typeof iso !== "string" || iso === "") return null;
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? null : d;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
    const key = JSON.stringify(options);
    let f = formatters.get(key);
    if (!f) {
        f = new Intl.DateTimeFormat(undefined, options);
        formatters.set(key, f);
    }
    return f;
}

/** The time in the locale's words, or the text unchanged when it is not a time. */
export function formatWith(iso: string, options: Intl.DateTimeFormatOptions): string {
    const d = parse(iso);
    return d ? formatter(options).format(d) : iso;
}

/** 3 March 2026 in an English locale. */
export function formatDate(iso: string): string {
    return formatWith(iso, { day: "numeric", month: "long", year: "numeric" });
}

/** 09:05 */
export function formatClockTime(iso: string): string {
    return formatWith(iso, { hour: "2-digit", minute: "2-digit" });
}

/** 09:05:07 */
export function formatClockSeconds(iso: string): string {
    return formatWith(iso, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

/** The local calendar date as a text; the raw text when it is not a time, empty for empty. */
export function dayKey(iso: string): string {
    if (!iso) return "";
    const d = parse(iso);
    return d ? d.toDateString() : iso;
}

/** "Today", "Yesterday", else "Mon, 14 Dec" in the locale's order. */
export function dayHeading(iso: string, now: Date = new Date()): string {
    const d = parse(iso);
    if (!d) return iso;
    if (d.toDateString() === now.toDateString()) return "Today";
    const y = new Date(now);
    y.setDate(y.getDate() - 1);
    if (d.toDateString() === y.toDateString()) return "Yesterday";
    return formatter({ weekday: "short", day: "numeric", month: "short" }).format(d);
}
