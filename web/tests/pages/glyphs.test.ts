// Every symbol a page shows must come from a bundled font that holds it or be drawn: a desktop
// without symbol fonts shows anything else as an empty box.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { contractEvents, eventKindsInContract } from "../contract";
import { emit, engine, settle, SLOW, uncoveredCharacters, usePages } from "./harness";
import { openSettings } from "./settings_fixture";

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

    it("the settings page with a custom button draws the icon field's symbols, in its label and in the field", async () => {
        const page = await openSettings(pages, {}, { viewport: { width: 900, height: 900 } });
        expect(await page.locator("label:has(input.glyph-field) [data-glyph='◈'] svg").count()).toBeGreaterThan(0);
        expect(await uncoveredCharacters(page)).toEqual([]);
        // The placeholder, as text in the field (a field can hold no picture): set in a font of the
        // field's own list that holds it, not left to chance or to an empty box.
        const field = page.locator("input.glyph-field").first();
        await field.fill("◈");
        const families = (await field.evaluate((e) => getComputedStyle(e).fontFamily))
            .split(",")
            .map((f) => f.replace(/["']/g, "").trim());
        const cdp = await page.context().newCDPSession(page);
        await cdp.send("DOM.enable");
        await cdp.send("CSS.enable");
        const root = await cdp.send("DOM.getDocument", { depth: -1 });
        const { nodeId } = await cdp.send("DOM.querySelector", {
            nodeId: root.root.nodeId,
            selector: "input.glyph-field",
        });
        const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
        expect(fonts.length).toBe(1);
        expect(families).toContain(fonts[0].familyName);
    });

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
