import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import { engine, settle, shot, SLOW, usePages } from "./harness";

const pages = usePages();

describe("every window", () => {
    it("a window opened as the toolbar shows nothing of the main window; an unknown fragment shows the main window", async () => {
        const toolbar = await pages.open("#toolbar");
        expect(await toolbar.locator(".shell").count()).toBe(0);
        expect(await toolbar.locator("h1").count()).toBe(0);
        const tab = await pages.open("#history");
        expect(await tab.locator("main.shell h1").count()).toBe(1);
    });

    it("the theme from the address is applied at once and not kept; the light tokens replace the dark ones", async () => {
        const page = await pages.open("", { query: "&theme=light" });
        expect(await page.getAttribute("html", "data-theme")).toBe("instrument-light");
        const colours = await page.evaluate(() => [
            getComputedStyle(document.body).backgroundColor,
            localStorage.getItem("zorvik:theme"),
        ]);
        expect(colours).toEqual(["rgb(249, 246, 243)", null]);
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("models"));
        await shot(page, "main-light");
    });

    it("without a theme anywhere the page is dark; the preferences' theme wins and is kept", async () => {
        const page = await pages.open("", {
            before: `window.__zorvikPreset = (f) => f.answer("get_ui_prefs", () => ({ hud_position: "bottom-center", menubar_position: "right", theme: "light", active_team: null }));`,
        });
        await settle(page);
        expect(await page.getAttribute("html", "data-theme")).toBe("instrument-light");
        expect(await page.evaluate(() => localStorage.getItem("zorvik:theme"))).toBe("light");
        const dark = await pages.open();
        expect(await dark.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(12, 10, 8)");
    });

    it("a theme chosen in one window reaches another window of the same origin", async () => {
        const main = await pages.open();
        const hud = await main.context().newPage();
        await hud.goto(main.url().replace(/#.*$/, "") + "#hud");
        await hud.waitForSelector(".hud-panel");
        await main.evaluate(() =>
            (window as unknown as { __zorvikTheme: (v: string) => string }).__zorvikTheme("light"),
        );
        await hud.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "instrument-light");
        expect(await hud.evaluate(() => localStorage.getItem("zorvik:theme"))).toBe("light");
        await hud.close();
    });

    it("the fonts are the bundle's own", async () => {
        const page = await pages.open();
        await page.evaluate(() => document.fonts.ready);
        const faces = await page.evaluate(() => {
            const names = new Set<string>();
            document.fonts.forEach((f) => {
                if (f.status === "loaded") names.add(f.family.replace(/"/g, ""));
            });
            return [...names].sort();
        });
        expect(faces).toContain("Archivo Variable");
        expect(faces).toContain("JetBrains Mono Variable");
    });

    it("the preview engine plays a dictation the header follows", async () => {
        const page = await pages.open("", { query: "=demo" });
        // A dictation plays every twelve seconds: a slow start may miss the first one, not the second.
        await page.waitForFunction(() => document.querySelector(".pill")?.textContent === "Listening", undefined, {
            timeout: 15000 * SLOW,
        });
        await page.waitForFunction(() => document.querySelector(".pill")?.textContent === "Idle", undefined, {
            timeout: 8000 * SLOW,
        });
        await page.click("nav.tabs >> text=Activity");
        expect(await page.locator("ul.feed li").first().textContent()).toBe(
            "2.4s · 420ms · rules → Ship it on Friday.",
        );
    });
});
