import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { contractEvent } from "../contract";
import {
    answer,
    axeFindings,
    calls,
    emit,
    engine,
    failCommand,
    sent,
    settle,
    shot,
    text,
    uncoveredCharacters,
    cutOff,
    preset,
    usePages,
} from "./harness";

const pages = usePages();

const cmds = async (page: Page) => (await calls(page)).map((c) => c.cmd);

/** Checks every finished page the same way: accessibility, glyphs, a kept screenshot. */
async function checkPage(page: Page, name: string): Promise<void> {
    expect(await axeFindings(page)).toEqual([]);
    expect(await uncoveredCharacters(page)).toEqual([]);
    await shot(page, name);
}

describe("translate popup", () => {
    const { type: _t, ...record } = contractEvent("translation");
    const OPEN = { viewport: { width: 380, height: 180 }, before: preset("translate_current", record) };

    it("shows the language, source and translation; Copy flashes, a failed copy shows the reason", async () => {
        const page = await pages.open("#translate", OPEN);
        await page.waitForSelector(".translate");
        expect(await page.getAttribute("body", "data-surface")).toBe("translate");
        expect(await text(page, ".lang")).toBe("English");
        expect(await text(page, ".original")).toBe("Guten Morgen");
        expect(await page.getAttribute(".original", "title")).toBe("Guten Morgen");
        expect(await text(page, ".body")).toBe("Good morning");
        await checkPage(page, "popup-translate");
        await page.getByRole("button", { name: "Copy" }).click();
        await page.waitForFunction(() => document.querySelector(".flash")?.textContent === "Copied");
        expect((await calls(page)).find((c) => c.cmd === "translate_copy")?.args).toEqual({ text: "Good morning" });
        await failCommand(page, "translate_copy", "could not copy: no clipboard owner");
        await page.getByRole("button", { name: "Copy" }).click();
        await page.waitForFunction(
            () => document.querySelector(".flash")?.textContent === "could not copy: no clipboard owner",
        );
        // a new record clears the flash
        await answer(page, "translate_current", { original: "Hallo", text: "Hello", language: "English" });
        await emit(page, "translate://payload", null);
        expect(await text(page, ".body")).toBe("Hello");
        expect(await text(page, ".flash")).toBe("");
    });

    it("Replace has the engine type the translation and then dismisses; a refusal shows instead", async () => {
        const page = await pages.open("#translate", OPEN);
        await page.waitForSelector(".translate");
        await page.getByRole("button", { name: "Replace" }).click();
        await page.waitForFunction(() =>
            (window as unknown as { __zorvikFake: { calls: { cmd: string }[] } }).__zorvikFake.calls.some(
                (c) => c.cmd === "translate_dismiss",
            ),
        );
        expect(await sent(page)).toEqual([{ type: "insert_text", text: "Good morning" }]);
        const before = (await cmds(page)).filter((c) => c === "translate_dismiss").length;
        await failCommand(page, "core_command", "core is not running");
        await page.getByRole("button", { name: "Replace" }).click();
        await page.waitForFunction(() => document.querySelector(".flash")?.textContent === "core is not running");
        expect((await cmds(page)).filter((c) => c === "translate_dismiss").length).toBe(before);
    });

    it("after a dismissal the current record is gone and the page draws nothing", async () => {
        const page = await pages.open("#translate", OPEN);
        await page.waitForSelector(".translate");
        await page.getByRole("button", { name: "Close" }).click();
        expect(await cmds(page)).toContain("translate_dismiss");
        await failCommand(page, "translate_current", "no translation");
        await emit(page, "translate://payload", null);
        expect(await page.locator("#root > *").count()).toBe(0);
    });
});

describe("notice popup", () => {
    it("shows the title and the whole message, and Dismiss asks the shell to hide it", async () => {
        const body = "the notes model could not be reached: connection refused; the transcript is safe "
            .repeat(4)
            .trim();
        const page = await pages.open("#notice", {
            viewport: { width: 340, height: 132 },
            before: preset("notice_current", { title: "Meeting notes were not written", body }),
        });
        await page.waitForSelector(".notice");
        expect(await page.getAttribute("body", "data-surface")).toBe("notice");
        expect(await text(page, ".notice-text h1")).toBe("Meeting notes were not written");
        expect(await page.getAttribute(".notice-text p", "title")).toBe(body);
        // Wrapped, never cut: the last words can be brought into the window.
        expect(await text(page, ".notice-text p")).toBe(body);
        expect(await cutOff(page, ".notice-text p")).toEqual([]);
        expect(await page.getAttribute(".notice-mark", "aria-hidden")).toBe("true");
        expect(await page.getAttribute(".notice-dismiss", "title")).toBe("Dismiss — Esc");
        await checkPage(page, "popup-notice");
        await failCommand(page, "notice_dismiss", "gone");
        await page.getByRole("button", { name: "Dismiss" }).click();
        await settle(page);
        expect(await cmds(page)).toContain("notice_dismiss");
        expect((page as Page & { errors: string[] }).errors).toEqual([]);
    });
});

describe("usage popup", () => {
    const OPEN = (record: unknown) => ({
        viewport: { width: 300, height: 400 },
        before: preset("usage_current", record),
    });
    const record = (i: number) => {
        const { type: _t, ...r } = contractEvent("usage", i);
        return r;
    };

    it("ready: meters with their fills and near marks, credits and the updated line", async () => {
        const now = Date.now();
        const page = await pages.open(
            "#usage",
            OPEN({
                ...record(1),
                meters: [
                    { label: "5-hour window", percent: 89.6, resets_at: String(Math.round(now / 1000) + 90 * 60 + 20) },
                    { label: "weekly", percent: 130, resets_at: "not a time" },
                    { label: "opus", percent: 90, resets_at: null },
                ],
                credits: { used: 12.3456, limit: 50, currency: "USD" },
                fetched_at: Math.round(now / 1000) - 61,
                stale: true,
            }),
        );
        await page.waitForSelector(".usage-meters");
        expect(await page.getAttribute("body", "data-surface")).toBe("usage");
        expect(await text(page, ".usage-top h1")).toBe("Claude usage");
        expect(await text(page, ".usage-email")).toBe("ann@example.com");
        const rows = await page.$$eval(".usage-row", (rs) =>
            rs.map((r) => ({
                percent: r.querySelector(".usage-percent")?.textContent,
                width: (r.querySelector(".usage-fill") as HTMLElement).style.width,
                near: r.querySelector(".usage-fill")?.getAttribute("data-near"),
                resets: r.querySelector(".usage-resets")?.textContent ?? null,
            })),
        );
        expect(rows).toEqual([
            { percent: "90%", width: "89.6%", near: null, resets: "resets in 1h 30m" },
            { percent: "130%", width: "100%", near: "true", resets: null },
            { percent: "90%", width: "90%", near: "true", resets: null },
        ]);
        expect(await text(page, ".usage-credits")).toMatch(/12\.35 of .*50\.00 extra usage used$/);
        expect(await text(page, ".usage-foot")).toBe("updated 1m ago");
        expect(await page.getAttribute(".usage-foot", "data-stale")).toBe("true");
        await checkPage(page, "popup-usage-ready");
        await page.getByRole("button", { name: "Dismiss" }).click();
        expect(await cmds(page)).toContain("usage_dismiss");
    });

    it.each([
        [0, ".usage-waiting", "fetching usage…"],
        [2, ".usage-empty", "No usage windows were reported for this account."],
        [3, ".usage-failed", "the usage service answered 503"],
        [4, ".usage-failed", "usage is unavailable right now."],
    ])("the contract's record %i shows %s", async (i, selector, want) => {
        const page = await pages.open("#usage", OPEN(record(i)));
        await page.waitForSelector(selector);
        expect(await text(page, selector)).toBe(want);
        if (record(i).status !== "ready") {
            expect(await page.locator(".usage-meters, .usage-foot, .usage-credits").count()).toBe(0);
        }
        if (i === 0) await checkPage(page, "popup-usage-loading");
    });
});

describe("glyphs without CJK or symbol fonts", () => {
    it("the heads-up display's mode chips, the translate chip among them, draw every symbol", async () => {
        const page = await pages.open("#hud", { viewport: { width: 364, height: 132 } });
        await engine(page, contractEvent("ready"));
        await engine(page, { type: "state", state: "listening" });
        await page.waitForSelector(".hud-mode");
        expect(await page.locator('.hud-mode[data-mode="translate"] svg[data-glyph="文"]').count()).toBe(1);
        expect(await uncoveredCharacters(page)).toEqual([]);
    });
});
