// The figures behind the dictation charts: bar heights, route medians, tooltip edges, axis labels.
import { dayKey, formatClockSeconds, formatWith } from "../shared/dates";
import type { Dictation } from "./model";

export const CHART_MIN_ENTRIES = 2;
export const CHART_LAST_N = 40;
export const CHART_BAR_HEIGHT_PX = 62;
export const CHART_BAR_MIN_PX = 2;
export const CHART_FILL_MIN_PCT = 2;

export function medianOf(xs: number[]): number {
    if (xs.length === 0) return 0;
    const s = [...xs].sort((a, b) => a - b);
    const mid = Math.floor(s.length / 2);
    return s.length % 2 === 1 ? s[mid] : Math.floor((s[mid - 1] + s[mid]) / 2);
}

export function barHeight(audioMs: number, tallest: number): number {
    if (tallest <= 0) return CHART_BAR_MIN_PX;
    return Math.max(CHART_BAR_MIN_PX, Math.round((audioMs / tallest) * CHART_BAR_HEIGHT_PX));
}

export function fillWidth(median: number, widest: number): number {
    if (widest <= 0) return CHART_FILL_MIN_PCT;
    return Math.max(CHART_FILL_MIN_PCT, (median / widest) * 100);
}

export interface RouteGroup {
    route: string;
    count: number;
    median: number;
}

export function routeMedians(entries: Dictation[]): RouteGroup[] {
    const byRoute = new Map<string, number[]>();
    for (const e of entries) {
        const route = e.route ? e.route : "unrecorded";
        const list = byRoute.get(route) ?? [];
        list.push(Number(e.total_ms) || 0);
        byRoute.set(route, list);
    }
    return [...byRoute]
        .map(([route, ms]) => ({ route, count: ms.length, median: medianOf(ms) }))
        .sort((a, b) => b.median - a.median);
}

export function tipEdgeClass(i: number, n: number): string {
    if (i < 0.2 * n) return " hc-tip-start";
    if (i > 0.8 * n) return " hc-tip-end";
    return "";
}

export const chartTime = formatClockSeconds;

export function axisLabel(at: string, spansDays: boolean): string {
    const time = formatWith(at, { hour: "2-digit", minute: "2-digit" });
    if (!spansDays || time === at) return time;
    return formatWith(at, { day: "numeric", month: "short" }) + " " + time;
}

export interface ChartModel {
    bars: Dictation[];
    total: number;
    tallest: number;
    spansDays: boolean;
    groups: RouteGroup[];
    widest: number;
}

export function chartModel(entries: Dictation[]): ChartModel | null {
    if (entries.length < CHART_MIN_ENTRIES) return null;
    const sorted = [...entries].sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
    const bars = sorted.slice(-CHART_LAST_N);
    const tallest = Math.max(0, ...bars.map((b) => Number(b.audio_ms) || 0));
    const spansDays = dayKey(bars[0].at) !== dayKey(bars[bars.length - 1].at);
    const groups = routeMedians(entries);
    const widest = Math.max(0, ...groups.map((g) => g.median));
    return { bars, total: entries.length, tallest, spansDays, groups, widest };
}
