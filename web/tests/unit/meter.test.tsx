// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../../src/bridge";
import { makeFakeBridge } from "../../src/fake";
import {
    ElapsedTimer,
    formatDuration,
    LevelMeter,
    levelToFraction,
    meterModeOf,
    nextPeak,
} from "../../src/shared/meter";

afterEach(() => {
    setBridge(null);
    vi.useRealTimers();
});

describe("level scale and clock text", () => {
    it.each([
        [0, 0],
        [-1, 0],
        [NaN, 0],
        ["0.5", 0],
        [0.001, 0],
        [1, 1],
        [4, 1],
        [0.1, 2 / 3],
    ])("levelToFraction(%j)", (v, out) => expect(levelToFraction(v)).toBeCloseTo(out, 9));

    it.each([
        [5, "0:05"],
        [754, "12:34"],
        [3723, "1:02:03"],
        [-5, "0:00"],
        [59.9, "0:59"],
        [3600, "1:00:00"],
        [NaN, "0:00"],
        ["12", "0:00"],
        [Infinity, "0:00"],
    ])("formatDuration(%j)", (v, out) => expect(formatDuration(v)).toBe(out));

    it.each([
        ["idle", "armed"],
        ["listening", "listening"],
        ["hands_free", "listening"],
        ["free", "listening"],
        ["processing", "decoding"],
        ["hands_free_finishing", "decoding"],
    ])("meterModeOf(%s)", (s, m) => expect(meterModeOf(s)).toBe(m));

    it("the peak falls 0.05 per event and drops at once on silence", () => {
        expect(nextPeak(0.8, 0.2)).toBeCloseTo(0.75);
        expect(nextPeak(0.8, 0.9)).toBe(0.9);
        expect(nextPeak(0.8, 0)).toBe(0);
    });
});

describe("LevelMeter and ElapsedTimer", () => {
    it("lights all segments at full scale, none at -60 dB, and marks the peak", async () => {
        const fake = makeFakeBridge();
        setBridge(fake);
        const root = document.createElement("div");
        await act(async () => render(<LevelMeter mode="listening" />, root));
        expect(root.querySelectorAll(".hud-meter-track .hud-meter-seg")).toHaveLength(18);
        expect(root.querySelectorAll(".hud-meter-lit .hud-meter-clip")).toHaveLength(4);
        const lit = () => (root.querySelector(".hud-meter-lit") as HTMLElement).style.clipPath;
        await act(() => fake.emit("core://event", { type: "level", level: 1.0 }));
        expect(lit()).toBe("inset(0 0% 0 0)");
        expect(root.querySelector(".hud-meter-peak")).not.toBeNull();
        await act(() => fake.emit("core://event", { type: "level", level: 0.001 }));
        expect(lit()).toBe("inset(0 100% 0 0)");
        expect(root.querySelector(".hud-meter-peak")).toBeNull();
        await act(async () => render(null, root));
        expect(fake.listeners("core://event")).toBe(0);
    });

    it("armed and decoding set no clip and no marker", async () => {
        const fake = makeFakeBridge();
        setBridge(fake);
        const root = document.createElement("div");
        await act(async () => render(<LevelMeter mode="decoding" />, root));
        await act(() => fake.emit("core://event", { type: "level", level: 0.7 }));
        expect((root.querySelector(".hud-meter-lit") as HTMLElement).style.clipPath).toBe("");
        expect(root.querySelector(".hud-meter-peak")).toBeNull();
        expect(root.querySelector(".hud-meter")?.getAttribute("data-meter")).toBe("decoding");
    });

    it("the clock counts while running and shows 0 when stopped, restarting from 0", async () => {
        vi.useFakeTimers();
        const root = document.createElement("div");
        await act(async () => render(<ElapsedTimer running={true} />, root));
        await act(async () => {
            vi.advanceTimersByTime(3000);
        });
        expect(root.textContent).toBe("0:03");
        await act(async () => render(<ElapsedTimer running={false} />, root));
        expect(root.textContent).toBe("0:00");
        await act(async () => render(<ElapsedTimer running={true} />, root));
        expect(root.textContent).toBe("0:00");
        await act(async () => {
            vi.advanceTimersByTime(1000);
        });
        expect(root.textContent).toBe("0:01");
    });
});
