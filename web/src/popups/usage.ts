// The usage popup's record and the texts it derives from it.

export const USAGE_NEAR_PERCENT = 90;

export interface UsageMeter {
    label: string;
    percent: number;
    resets_at: string | null;
}

export interface UsagePayload {
    email: string | null;
    status: "loading" | "ready" | "failed";
    meters: UsageMeter[];
    credits: { used: number; limit: number; currency: string } | null;
    fetched_at: number | null;
    stale: boolean;
    error: string | null;
}

/** Milliseconds since the epoch of a reset time: digits are Unix seconds, anything else a date. */
export function parseResetTime(text: string | null | undefined): number | null {
    if (!text) return null;
    if (/^\d+$/.test(text)) {
        const ms = Number(text) * 1000;
        return Number.isFinite(ms) ? ms : null;
    }
    const ms = Date.parse(text);
    return Number.isNaN(ms) ? null : ms;
}

export function resetText(resetsAt: string | null | undefined, now: number): string | null {
    const at = parseResetTime(resetsAt);
    if (at === null) return null;
    const m = Math.round((at - now) / 60000);
    if (m <= 0) return "resetting now";
    if (m < 60) return "resets in " + m + "m";
    const h = Math.floor(m / 60);
    if (h >= 48) {
        const d = Math.floor(h / 24);
        const r = h % 24;
        return "resets in " + d + "d" + (r !== 0 ? " " + r + "h" : "");
    }
    const r = m % 60;
    return "resets in " + h + "h" + (r !== 0 ? " " + r + "m" : "");
}

export function updatedText(fetchedAt: number, now: number): string {
    const u = Math.floor((now / 1000 - fetchedAt) / 60);
    if (!Number.isFinite(u) || u <= 0) return "updated just now";
    if (u < 60) return "updated " + u + "m ago";
    return "updated " + Math.floor(u / 60) + "h ago";
}

export function toMinorUnits(amount: number): number {
    return Math.round(amount * 100);
}

export function formatCurrency(minor: number, currency: string | null | undefined): string {
    const code = currency || "USD";
    try {
        return new Intl.NumberFormat(undefined, { style: "currency", currency: code }).format(minor / 100);
    } catch {
        return (code + " " + (minor / 100).toFixed(2)).trim();
    }
}
