// The settings page as the page tests open it: the golden config with the built-in buttons and
// mode letters, and readers of its panels and of what it sent.
import type { Page } from "playwright-core";
import { contractEvent } from "../contract";
import { engine, type OpenOptions, sent, type usePages } from "./harness";

/** The golden config with the built-in buttons and mode letters an engine reports. */
export function config(over: Record<string, unknown> = {}) {
    return {
        ...contractEvent("config"),
        controls: [
            {
                id: "hud.grab",
                label: "Screenshot",
                surface: "hud",
                mode: "grab",
                detail: "Grab the screen.",
                hidden: false,
            },
            {
                id: "hud.meeting",
                label: "Meeting",
                surface: "hud",
                mode: "meeting",
                detail: "Record a meeting.",
                hidden: true,
            },
            {
                id: "bar.grab",
                label: "Screenshot",
                surface: "bar",
                mode: "grab",
                detail: "Grab the screen.",
                hidden: true,
            },
        ],
        mode_keys: [
            { id: "grab", label: "Screenshot", key: "S", default_key: "S" },
            { id: "meeting", label: "Meeting", key: "N", default_key: "M" },
        ],
        ...over,
    };
}

export async function openSettings(
    pages: ReturnType<typeof usePages>,
    over: Record<string, unknown> = {},
    opts: OpenOptions = {},
): Promise<Page> {
    const page = await pages.open("", opts);
    await engine(page, contractEvent("ready"));
    await engine(page, config(over));
    await page.waitForSelector("#settings-cloud");
    return page;
}

/** The last command sent, leaving out the asks the page repeats by itself. */
export async function lastSent(page: Page): Promise<Record<string, unknown> | undefined> {
    return (await sent(page)).filter((c) => c.type !== "get_account" && c.type !== "get_devices").at(-1);
}

/** The panel whose heading starts with the text. */
export function panel(page: Page, heading: string) {
    return page
        .locator("section.panel", { has: page.locator(`h3:text-is("${heading}"), h3:has-text("${heading}")`) })
        .first();
}
