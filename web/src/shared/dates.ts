// Dates and times as the user's locale writes them; a text that is not a time is shown as it is.

function parse(iso: string): Date | null {
    if (typeof iso !== "string" || iso === "") return null;
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? null : d;
}

/** 3 March 2026 in an English locale. */
export function formatDate(iso: string): string {
    const d = parse(iso);
    return d ? d.toLocaleDateString(undefined, { day: "numeric", month: "long", year: "numeric" }) : iso;
}

/** 09:05 */
export function formatClockTime(iso: string): string {
    const d = parse(iso);
    return d ? d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" }) : iso;
}

/** 09:05:07 */
export function formatClockSeconds(iso: string): string {
    const d = parse(iso);
    return d ? d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" }) : iso;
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
    return d.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" });
}
