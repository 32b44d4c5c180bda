// The main window's prose reads as written: no sentence runs into the next, no two words meet
// without a space where the page's markup puts an element beside a text, and a drawn symbol is
// copied and read as its character.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { contractEvent, contractEvents, eventKindsInContract } from "../contract";
import { drawnSymbolReadings, engine, gluedWords, press, usePages } from "./harness";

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

/** The sentences under the selector whose drawn symbols a copy (and so a reader) leaves out. */
async function symbolsLost(page: Page, selector: string): Promise<string[]> {
    const readings = await page.evaluate(
        ([read, sel]) =>
            Array.from(document.querySelectorAll(sel)).flatMap((el) =>
                (new Function("return " + read)() as typeof drawnSymbolReadings)(el),
            ),
        [drawnSymbolReadings.toString(), selector] as const,
    );
    // Compared without their spaces: a copy parts a row's boxes with spaces that its text does not hold.
    const bare = (t: string) => t.replace(/\s+/g, "");
    return readings.filter((r) => bare(r.copied) !== bare(r.written)).map((r) => r.written + " | copied: " + r.copied);
}

describe("the main window's prose", () => {
    it("every tab, with every engine event drawn and each help bubble open, keeps its words apart and its symbols", async () => {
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
            found.push(...(await symbolsLost(page, "body")).map((g) => tab + ": " + g));
            const hints = await page.locator(".hint-trigger").count();
            for (let i = 0; i < hints; i++) {
                await press(page, ".hint-trigger", i);
                found.push(...(await glued(page, ".hint-panel")).map((g) => tab + " hint: " + g));
                found.push(...(await symbolsLost(page, ".hint-panel")).map((g) => tab + " hint: " + g));
                await press(page, ".hint-trigger", i);
            }
        }
        expect(found).toEqual([]);
    });
});
