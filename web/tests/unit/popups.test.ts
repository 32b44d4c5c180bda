import { describe, expect, it } from "vitest";
import { formatCurrency, parseResetTime, resetText, toMinorUnits, updatedText } from "../../src/popups/usage";
import { pickBox, pickDescription, pickLabel } from "../../src/overlays/pick";

const NOW = Date.parse("2026-12-15T10:00:00Z");
const ahead = (ms: number) => new Date(NOW + ms).toISOString();

describe("usage texts", () => {
    it("reads reset times as Unix seconds or as dates, and nothing else", () => {
        expect(parseResetTime(String(NOW / 1000))).toBe(NOW);
        expect(parseResetTime(new Date(NOW).toISOString())).toBe(NOW);
        expect(parseResetTime("")).toBeNull();
        expect(parseResetTime(null)).toBeNull();
        expect(parseResetTime("next tuesday-ish")).toBeNull();
        expect(resetText(String((NOW + 90 * 60000) / 1000), NOW)).toBe(resetText(ahead(90 * 60000), NOW));
    });

    it.each([
        [90 * 60000, "resets in 1h 30m"],
        [120 * 60000, "resets in 2h"],
        [2879 * 60000, "resets in 47h 59m"],
        [2880 * 60000, "resets in 2d"],
        [3010 * 60000, "resets in 2d 2h"],
        [30 * 1000, "resets in 1m"],
        [29 * 1000, "resetting now"],
        [-5 * 60000, "resetting now"],
        [59 * 60000, "resets in 59m"],
    ])("a reset %i ms ahead reads %s", (ms, want) => {
        expect(resetText(ahead(ms), NOW)).toBe(want);
    });

    it.each([
        [59, "updated just now"],
        [61, "updated 1m ago"],
        [150 * 60, "updated 2h ago"],
        [-3600, "updated just now"],
    ])("fetched %i s ago reads %s", (s, want) => {
        expect(updatedText(NOW / 1000 - s, NOW)).toBe(want);
    });

    it("writes amounts in the currency, and falls back to the code for one the formatter rejects", () => {
        expect(toMinorUnits(12.3456)).toBe(1235);
        const usd = formatCurrency(1235, "USD");
        expect(usd).toContain("12.35");
        expect(formatCurrency(5000, "")).toBe(formatCurrency(5000, "USD"));
        expect(formatCurrency(1235, "not-a-code")).toBe("not-a-code 12.35");
    });
});

describe("pick overlay rules", () => {
    const hover = { x: 300, y: 10, w: 120, h: 40, name: "  ", role: "button" };
    it("scales physical pixels to page pixels and labels the element", () => {
        expect(pickBox(hover, 1.5).top).toBeCloseTo(6.667, 2);
        expect(pickBox(hover, 0)).toEqual({ left: 300, top: 10, width: 120, height: 40 });
        expect(pickLabel(hover)).toBe("button · 120×40");
        expect(pickLabel({ ...hover, name: " Save ", role: "" })).toBe("Save · 120×40");
    });

    it("describes what it drew", () => {
        expect(pickDescription({ active: false, hover }, 1)).toBe("drew nothing — no pick running");
        expect(pickDescription({ active: true, hover: null }, 1)).toBe(
            "drew hint bar only — pick active, no element resolved yet",
        );
        expect(pickDescription({ active: true, hover: { ...hover, name: "Save" } }, 2)).toBe(
            'drew box 150,5 60x20 css (dpr 2) label "Save · button · 120×40" + hint bar',
        );
    });
});
