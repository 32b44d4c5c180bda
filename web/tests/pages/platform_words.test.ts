// Every text a window shows names this desktop's things. The engine's stored chord "Ctrl+Win"
// is shown as "Ctrl+Super"; another platform's folders, program names and key names are a fault.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { contractEvent, REPO } from "../contract";
import { engine, press, usePages } from "./harness";

const pages = usePages();

const FOREIGN = ["Ctrl+Win", "to Windows", "%USERPROFILE%", "%LOCALAPPDATA%", ".exe", "Program Files", "Keychain"];

// The engine as a user's machine has it: the default chord, stored in the engine's own words.
const READY = { ...contractEvent("ready"), hotkey: "Ctrl+Win" };
const CONFIG = { ...contractEvent("config"), hotkey: "Ctrl+Win", palette_hotkey: "Ctrl+Win+Shift" };

/** The fragments the bundle serves besides the main window, read from its router. */
function routedFragments(): string[] {
    const source = readFileSync(join(REPO, "web", "src", "router.tsx"), "utf8");
    return [...source.matchAll(/^\s*"(#[a-z]+)":/gm)].map((m) => m[1]);
}

/** What the page shows or says right now: its text and the attributes a user reads. */
async function shownText(page: Page): Promise<string> {
    return page.evaluate(() => {
        const parts = [document.title, document.body.innerText];
        for (const el of document.querySelectorAll("[title],[placeholder],[aria-label],[alt]"))
            for (const a of ["title", "placeholder", "aria-label", "alt"]) {
                const v = el.getAttribute(a);
                if (v) parts.push(v);
            }
        return parts.join("\n");
    });
}

/** The page's text with each of its hint bubbles opened in turn. */
async function textWithHints(page: Page): Promise<string> {
    const parts = [await shownText(page)];
    const n = await page.locator(".hint-trigger").count();
    for (let i = 0; i < n; i++) {
        await press(page, ".hint-trigger", i);
        const panel = page.locator(".hint-panel");
        if ((await panel.count()) > 0) parts.push((await panel.first().innerText()).trim());
        await press(page, ".hint-trigger", i);
    }
    return parts.join("\n");
}

function foreignNames(where: string, text: string): string[] {
    return FOREIGN.filter((w) => text.includes(w)).map((w) => `${where}: "${w}"`);
}

async function readyPage(fragment: string): Promise<Page> {
    const page = await pages.open(fragment);
    await engine(page, READY);
    await engine(page, CONFIG);
    return page;
}

describe("the pages name this platform's things", () => {
    it("the main window, before the engine answers and on its first run, in every tab", async () => {
        const found: string[] = [];
        const fresh = await pages.open();
        await fresh.click("nav.tabs >> text=Help");
        found.push(...foreignNames("help before ready", await shownText(fresh)));

        const page = await readyPage("");
        await engine(page, contractEvent("models"));
        await engine(page, { type: "state", state: "idle" });
        found.push(...foreignNames("first run", await shownText(page)));
        const tabs = await page.locator("nav.tabs button").allInnerTexts();
        expect(tabs.length).toBeGreaterThan(4);
        for (const tab of tabs) {
            await press(page, `nav.tabs button >> text="${tab}"`);
            found.push(...foreignNames(tab, await textWithHints(page)));
        }
        expect(found).toEqual([]);
        expect(await fresh.locator("header kbd").innerText()).toBe("Ctrl+Super");
    });

    it("the chord editor while it records, and its warning of a chord the desktop keeps", async () => {
        const page = await readyPage("");
        await page.click('nav.tabs button >> text="Settings"');
        const editor = page.locator("section.panel", { has: page.locator("h3", { hasText: /^Hotkey/ }) });
        await editor.getByRole("button", { name: "Record" }).click();
        await engine(page, { type: "binding_capture", chord: "Ctrl+Win", complete: false });
        const live = await shownText(page);
        await engine(page, { type: "binding_capture", chord: "Win+L", complete: true });
        const done = await shownText(page);
        expect([...foreignNames("recording", live), ...foreignNames("captured", done)]).toEqual([]);
        expect(await editor.locator("kbd.chord").innerText()).toBe("Super+L");
        expect(await editor.locator(".warn").first().innerText()).toContain("Super+L for locking the screen");
    });

    it("every other window, idle and in free mode", async () => {
        const fragments = routedFragments();
        expect(fragments).toContain("#hud");
        const found: string[] = [];
        for (const fragment of fragments) {
            const page = await readyPage(fragment);
            found.push(...foreignNames(fragment, await textWithHints(page)));
            await engine(page, { type: "state", state: "free" });
            found.push(...foreignNames(fragment + " free", await shownText(page)));
            await page.close();
        }
        expect(found).toEqual([]);
    });
});
