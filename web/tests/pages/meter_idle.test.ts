// The level meter's idle animation stands still where nobody looks at it: every frame is a
// software repaint. The main window's stands still without the focus too; the heads-up display
// never has the focus, so only its visibility counts.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { settle, usePages } from "./harness";

const pages = usePages();

// The page's focus and visibility as the test sets them, in place of the browser's own.
const STUB = `(() => {
    window.__focus = true;
    window.__hidden = false;
    document.hasFocus = () => window.__focus;
    Object.defineProperty(document, "visibilityState", { get: () => (window.__hidden ? "hidden" : "visible") });
})();`;

async function setWindow(page: Page, focus: boolean, hidden: boolean): Promise<void> {
    await page.evaluate(
        ([f, h]) => {
            const w = window as unknown as { __focus: boolean; __hidden: boolean };
            w.__focus = f;
            w.__hidden = h;
            window.dispatchEvent(new Event(f ? "focus" : "blur"));
            document.dispatchEvent(new Event("visibilitychange"));
        },
        [focus, hidden] as const,
    );
    await settle(page);
}

const playState = (page: Page, meter: string) =>
    page.$eval(meter + " .hud-meter-lit", (el) => getComputedStyle(el).animationPlayState);

describe("the idle meter", () => {
    it.each([
        // window, meter, focused, hidden, running
        ["", "header .hud-meter", true, false, true],
        ["", "header .hud-meter", false, false, false],
        ["", "header .hud-meter", true, true, false],
        ["#hud", ".hud-meter", false, false, true],
        ["#hud", ".hud-meter", false, true, false],
    ] as const)(
        "window %j %s: focused %s, hidden %s → breathing %s",
        async (fragment, meter, focus, hidden, running) => {
            const page = await pages.open(fragment, { reducedMotion: "no-preference", before: STUB });
            await page.waitForSelector(meter);
            expect(await playState(page, meter)).toBe("running");
            await setWindow(page, focus, hidden);
            expect(await playState(page, meter)).toBe(running ? "running" : "paused");
            await setWindow(page, true, false);
            expect(await playState(page, meter)).toBe("running");
        },
    );
});
