// The main window's prose reads as written: no sentence runs into the next and no two words meet
// without a space where the page's markup puts an element beside a text.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { contractEvent, contractEvents, eventKindsInContract } from "../contract";
import { engine, gluedWords, press, usePages } from "./harness";

const pages = usePages();

/** `gluedWords` of every element the selector finds. */
async function glued(page: Page, selector: string): Promise<string[]> {
    return page.evaluate(
        ([read, sel]) =>
            Array.from(document.querySelectorAll(sel)).flatMap((el) =>
                (new Function("return " + read)() as (e: Element) => string[])(el),
            ),
        [gluedWords.toString(), selector] as const,
    );
}

describe("the main window's prose", () => {
    it("every tab, with every engine event drawn and each help bubble open, keeps its words apart", async () => {
        const page = await pages.open("", { viewport: { width: 1200, height: 900 } });
        await engine(page, contractEvent("ready"));
        for (const kind of eventKindsInContract()) for (const event of contractEvents(kind)) await engine(page, event);
        const tabs = await page.locator("nav.tabs button").allInnerTexts();
        expect(tabs).toContain("Help");
        const found: string[] = [];
        for (const tab of tabs) {
            await press(page, `nav.tabs button >> text="${tab}"`);
            await page.waitForSelector("nav.tabs button.active >> text=" + JSON.stringify(tab));
            found.push(...(await glued(page, "body")).map((g) => tab + ": " + g));
            const hints = await page.locator(".hint-trigger").count();
            for (let i = 0; i < hints; i++) {
                await press(page, ".hint-trigger", i);
                found.push(...(await glued(page, ".hint-panel")).map((g) => tab + " hint: " + g));
                await press(page, ".hint-trigger", i);
            }
        }
        expect(found).toEqual([]);
    });
});
