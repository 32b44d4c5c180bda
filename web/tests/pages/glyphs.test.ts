// Every symbol a page shows must come from a bundled font that holds it or be drawn: a desktop
// without symbol fonts shows anything else as an empty box.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { contractEvents, eventKindsInContract } from "../contract";
import { emit, engine, settle, SLOW, uncoveredCharacters, usePages } from "./harness";

const pages = usePages();
const LONG = 180_000 * SLOW;

/** Every golden engine line, in one turn of the page, as the shell would paste them. */
async function feedEverything(page: Page): Promise<void> {
    const lines = eventKindsInContract()
        .filter((k) => k !== "exiting")
        .flatMap((k) => contractEvents(k));
    await settle(page);
    await page.evaluate((all) => {
        const fake = (window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } }).__zorvikFake;
        for (const l of all) fake.emit("core://event", l);
    }, lines);
    await settle(page);
}

describe("symbols", () => {
    it(
        "the main window's tabs, fed every engine line, show no symbol that nothing can draw",
        async () => {
            const page = await pages.open("", { viewport: { width: 1200, height: 900 } });
            await feedEverything(page);
            const tabs = ["Settings", "Dictionary", "Activity", "Library", "Meetings", "Help"];
            const found: Record<string, string[]> = {};
            for (const tab of tabs) {
                await page.click(`nav.tabs button >> text=${tab}`);
                await feedEverything(page);
                if (tab === "Settings")
                    await page.evaluate(() =>
                        document.querySelector("details.template-library")?.setAttribute("open", ""),
                    );
                await settle(page);
                found[tab] = await uncoveredCharacters(page);
            }
            expect(found).toEqual(Object.fromEntries(tabs.map((t) => [t, []])));
        },
        LONG,
    );

    it.each([
        "#hud",
        "#toolbar",
        "#menubar",
        "#tip",
        "#pick",
        "#recpill",
        "#translate",
        "#notice",
        "#usage",
        "#scratchpad",
        "#dictadd",
    ])(
        "%s, fed every engine line, shows no symbol that nothing can draw",
        async (fragment) => {
            const page = await pages.open(fragment, { viewport: { width: 480, height: 480 } });
            await feedEverything(page);
            await emit(page, "hud://hold", null);
            expect(await uncoveredCharacters(page)).toEqual([]);
        },
        LONG,
    );

    it("the heads-up display draws each kind of reference's mark in its confirmation", async () => {
        const page = await pages.open("#hud", { viewport: { width: 480, height: 200 } });
        await engine(page, { type: "state", state: "hands_free" });
        for (const [kind, mark] of [
            ["text", "\u270e"],
            ["image", "\u25a3"],
            ["element", "\u2316"],
        ]) {
            await engine(page, { type: "free_ref", n: 3, kind, preview: "Save button", source: "app" });
            expect(await page.locator(`.hud-confirm [data-glyph="${mark}"] svg`).count()).toBe(1);
            expect(await uncoveredCharacters(page)).toEqual([]);
        }
    });
});
