// Where the settings page puts things and how its controls behave when the engine says no:
// the team block inside its section, controls that show the setting as it is, the navigator's
// mark, help bubbles beside what they explain, and the sign-in offer for every token source.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { contractEvent } from "../contract";
import { axeFindings, engine, failCommand, settle, SLOW, usePages } from "./harness";
import { config, lastSent, openSettings, panel } from "./settings_fixture";

const pages = usePages();
const settingsPage = (over: Record<string, unknown> = {}, opts = {}) => openSettings(pages, over, opts);

const ACTING_AS_PLATFORM = `window.__zorvikPreset = (f) => f.answer("get_ui_prefs", () => ({
    hud_position: "bottom-center", menubar_position: "right", theme: "dark", active_team: "org_1" }));`;

/** The headings of the cloud section's panels, and the standing notice, in page order. */
async function cloudOrder(page: Page): Promise<string[]> {
    return page.evaluate(() =>
        Array.from(document.querySelectorAll("#settings-cloud > :not(h2)")).map((e) =>
            e.classList.contains("standing")
                ? "standing notice"
                : (e.querySelector("h3")?.firstChild?.textContent ?? e.tagName).trim(),
        ),
    );
}

describe("the cloud section", { timeout: 90_000 * SLOW }, () => {
    it("holds the team block between the account and cleanup, none of it before the first config", async () => {
        const page = await pages.open("", { before: ACTING_AS_PLATFORM });
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("account", 1));
        expect(await page.locator(".teams").count()).toBe(0);
        expect(await page.getByText("Asking the service…").count()).toBe(0);

        await engine(page, config());
        await engine(page, contractEvent("account", 1));
        expect(await cloudOrder(page)).toEqual(["standing notice", "Account", "Team", "Cleanup"]);
        // As wide as its neighbours: inside the column, not after it.
        const widths = await page.evaluate(() =>
            Array.from(document.querySelectorAll("#settings-cloud > section.panel")).map(
                (e) => e.getBoundingClientRect().width,
            ),
        );
        expect(new Set(widths).size).toBe(1);

        await engine(page, contractEvent("teams"));
        await engine(page, contractEvent("team"));
        await engine(page, contractEvent("team_shares"));
        const team = page.locator(".teams");
        expect(await team.locator("button.hint-trigger").allTextContents()).toEqual([
            "iAbout Team",
            "iAbout Invite somebody",
        ]);
        await team.getByRole("button", { name: "About Team" }).click();
        expect(await page.locator(".hint-panel").textContent()).toBe(
            "Members prove who they are with a code sent to their address, so nobody needs the link passed on to them.",
        );
        await page.keyboard.press("Escape");

        // The two-step buttons of the rows look like the page's other buttons.
        const look = (name: string) =>
            team.getByRole("button", { name, exact: true }).evaluate((b) => {
                const s = getComputedStyle(b);
                return [s.fontFamily, s.height, s.borderRadius, s.backgroundColor, s.fontSize];
            });
        const reference = await team.getByRole("button", { name: "Refresh" }).evaluate((b) => {
            const s = getComputedStyle(b);
            return [s.fontFamily, s.height, s.borderRadius, s.backgroundColor, s.fontSize];
        });
        expect(reference[0]).toBe(await page.evaluate(() => getComputedStyle(document.body).fontFamily));
        expect(await look("Remove")).toEqual(reference);
        expect(await look("Withdraw")).toEqual(reference);
        expect(await axeFindings(page)).toEqual([]);
    });

    it.each([
        // [token source, offered to sign in to share, told about the variable, offered to replace]
        ["none", true, false, false],
        ["environment", true, true, false],
        ["file", false, false, true],
    ] as const)(
        "token from %s: sign in to share %s, environment note %s, replace %s",
        async (source, share, env, replace) => {
            const page = await settingsPage();
            await engine(page, { type: "account", mode: "managed", token_source: source, email: null });
            const account = panel(page, "Account");
            expect(await account.getByRole("button", { name: "Sign in to share" }).count()).toBe(share ? 1 : 0);
            expect(await account.getByText("A token signed in here is stored but not sent while").count()).toBe(
                env ? 1 : 0,
            );
            expect(await account.getByRole("button", { name: "Sign in on a different account" }).count()).toBe(
                replace ? 1 : 0,
            );
            if (share) {
                await account.getByRole("button", { name: "Sign in to share" }).click();
                expect(await account.getByLabel("Email address").count()).toBe(1);
            }
        },
    );
});

describe("controls show the setting as it is", { timeout: 90_000 * SLOW }, () => {
    it("a refused change or a send that failed leaves each control on the engine's value", async () => {
        const page = await settingsPage({ sounds: false, input_device: "" });
        await engine(page, contractEvent("devices"));

        // Refused by the engine: the box goes back to unticked and stays so after the refusal.
        const sounds = panel(page, "Feedback").getByRole("checkbox");
        await sounds.click();
        expect(await lastSent(page)).toEqual({ type: "set_config", sounds: true });
        await engine(page, { type: "error", message: "config: could not write the settings file" });
        expect(await sounds.isChecked()).toBe(false);
        // Applied: the next config ticks it.
        await engine(page, config({ sounds: true, input_device: "" }));
        expect(await sounds.isChecked()).toBe(true);

        // Never reached the engine: the built-in button stays hidden, as the config has it.
        await failCommand(page, "core_command", "the core is not running");
        const grab = page.locator("#settings-surfaces label.choice", { hasText: "Screenshot" }).last();
        expect(await grab.locator("input").isChecked()).toBe(false);
        await grab.locator("input").click();
        await settle(page);
        expect(await grab.locator("input").isChecked()).toBe(false);

        // A device the config never took: the select keeps showing the saved one.
        const mic = panel(page, "Microphone").getByLabel("Input device");
        await mic.selectOption("USB Headset");
        await settle(page);
        expect(await mic.inputValue()).toBe("");
    });
});

describe("navigator and help bubbles", { timeout: 90_000 * SLOW }, () => {
    it.each([
        { width: 900, height: 900 },
        { width: 1200, height: 800 },
    ])("clicking Advanced at $width × $height marks and focuses Advanced", async (viewport) => {
        const page = await settingsPage({}, { viewport });
        await page.getByRole("navigation", { name: "Settings sections" }).getByText("Advanced").click();
        await page.waitForFunction(
            () => document.querySelector(".settings-nav-current")?.textContent === "Advanced",
            undefined,
            { timeout: 5000 * SLOW },
        );
        expect(await page.evaluate(() => document.activeElement?.id)).toBe("settings-advanced");
        const top = await page.evaluate(
            () => document.getElementById("settings-advanced")!.getBoundingClientRect().top,
        );
        expect(top).toBeGreaterThanOrEqual(0);
        expect(top).toBeLessThanOrEqual(60);
        // Scrolling back up gives the mark back to the section in the band.
        await page.getByRole("navigation", { name: "Settings sections" }).getByText("Dictation").click();
        await page.waitForFunction(() => document.querySelector(".settings-nav-current")?.textContent === "Dictation");
    });

    it("the start-at-sign-in bubble sits beside its check box; a help panel is at most 280 wide", async () => {
        const page = await settingsPage({}, { viewport: { width: 1200, height: 900 } });
        await page.waitForSelector("#settings-surfaces label.choice-inline input:not([disabled])");
        const { box, trigger } = await page.evaluate(() => {
            const label = document.querySelector("#settings-surfaces label.choice-inline")!;
            const t = label.nextElementSibling!.querySelector(".hint-trigger")!;
            return { box: label.getBoundingClientRect().toJSON(), trigger: t.getBoundingClientRect().toJSON() };
        });
        // On the label's line, just after it.
        const middle = (trigger.top + trigger.bottom) / 2;
        expect(middle).toBeGreaterThan(box.top);
        expect(middle).toBeLessThan(box.bottom);
        expect(trigger.left - box.right).toBeGreaterThanOrEqual(0);
        expect(trigger.left - box.right).toBeLessThan(20);

        // A long help text, opened: the panel with its padding and border.
        await page.getByRole("button", { name: "About Updates" }).click();
        const width = await page.locator(".hint-panel").evaluate((p) => p.getBoundingClientRect().width);
        expect(width).toBeGreaterThan(200);
        expect(width).toBeLessThanOrEqual(280);
    });
});

describe("what stays in view while the settings scroll", { timeout: 90_000 * SLOW }, () => {
    it.each([
        // the sections list's top and the section titles' top; a narrow window gives no numbers:
        // its strip keeps below the tab bar and the titles below the strip
        { width: 1120, navTop: 24, titleTop: 46 },
        { width: 1400, navTop: 24, titleTop: 46 },
        { width: 900, navTop: null, titleTop: null },
    ])(
        "at $width px wide the list and the titles hold their places, no entry under the tab bar",
        async ({ width, navTop, titleTop }) => {
            const page = await settingsPage({}, { viewport: { width, height: 800 } });
            // Well into the Dictation section, so that its title is held at the top.
            await page.evaluate(() => {
                const section = document.getElementById("settings-dictation")!;
                window.scrollTo(0, section.getBoundingClientRect().top + window.scrollY + 300);
            });
            await settle(page);
            const seen = await page.evaluate(() => {
                const box = (sel: string) => document.querySelector(sel)!.getBoundingClientRect();
                // What lies on top at the middle of each text: its own element, not a neighbour.
                const onTop = (sel: string, part: string) =>
                    Array.from(document.querySelectorAll(sel)).every((el) => {
                        const range = document.createRange();
                        range.selectNodeContents(el);
                        const r = range.getBoundingClientRect();
                        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                        return hit !== null && hit.closest(part) !== null;
                    });
                const tabs = box("nav.tabs");
                return {
                    scrolled: window.scrollY,
                    tabs: tabs.toJSON(),
                    // entries of the list that share any of the tab bar's room
                    underTabs: Array.from(document.querySelectorAll(".settings-nav-item"))
                        .filter((el) => {
                            const r = el.getBoundingClientRect();
                            return (
                                Math.min(r.right, tabs.right) > Math.max(r.left, tabs.left) &&
                                Math.min(r.bottom, tabs.bottom) > Math.max(r.top, tabs.top)
                            );
                        })
                        .map((el) => el.textContent),
                    nav: box(".settings-nav").toJSON(),
                    title: box("#settings-dictation-label").toJSON(),
                    drawn: {
                        tabs: onTop("nav.tabs button", "nav.tabs"),
                        nav: onTop(".settings-nav-item", ".settings-nav"),
                        title: onTop("#settings-dictation-label", "#settings-dictation-label"),
                    },
                };
            });
            expect(seen.scrolled).toBeGreaterThan(300);
            expect(seen.tabs.top).toBe(0);
            if (navTop !== null && titleTop !== null) {
                expect(seen.nav.top).toBe(navTop);
                expect(seen.title.top).toBe(titleTop);
            } else {
                expect(seen.nav.top).toBeGreaterThanOrEqual(seen.tabs.bottom - 1);
                expect(seen.title.top).toBeGreaterThanOrEqual(seen.nav.bottom - 1);
            }
            expect(seen.title.top).toBeGreaterThanOrEqual(seen.tabs.bottom);
            expect(seen.underTabs).toEqual([]);
            expect(seen.drawn).toEqual({ tabs: true, nav: true, title: true });
        },
    );
});

describe("the main column", { timeout: 90_000 * SLOW }, () => {
    it.each([900, 1119, 1120, 1400])(
        "at %i px wide holds its 720 px at most, the sections' list beside it",
        async (width) => {
            const page = await settingsPage({}, { viewport: { width, height: 800 } });
            const box = (sel: string) =>
                page
                    .locator(sel)
                    .first()
                    .evaluate((e) => {
                        const r = e.getBoundingClientRect();
                        const s = getComputedStyle(e);
                        return {
                            left: r.left,
                            right: r.right,
                            width: r.width - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight),
                        };
                    });
            const shell = await box(".shell");
            const sections = await box(".settings-sections");
            const nav = await box(".settings-nav");
            expect(shell.width).toBeLessThanOrEqual(720);
            expect(sections.width).toBeLessThanOrEqual(720);
            // the header above and the sections below line up: one column
            expect(sections.width).toBeCloseTo(shell.width, 0);
            if (width >= 1120) {
                expect(nav.width).toBe(168);
                expect(sections.left - nav.right).toBe(28);
                expect(nav.left).toBeGreaterThanOrEqual(0);
            } else expect(nav.width).toBeCloseTo(sections.width, 0);
        },
    );

    it("the template library's request link takes the note's ink, underlined, not the browser's link blue", async () => {
        const page = await settingsPage();
        await page.evaluate(() => document.querySelector("details.template-library")?.setAttribute("open", ""));
        const link = page.getByRole("link", { name: "Request a template" });
        const [ink, note, line] = await link.evaluate((a) => [
            getComputedStyle(a).color,
            getComputedStyle(a.closest(".note")!).color,
            getComputedStyle(a).textDecorationLine,
        ]);
        expect(ink).toBe(note);
        expect(line).toBe("underline");
        // the dark theme's note ink, from its token
        expect(ink).toBe(
            await page.evaluate(() => {
                const el = document.body.appendChild(document.createElement("span"));
                el.style.color = "var(--note-fg)";
                const c = getComputedStyle(el).color;
                el.remove();
                return c;
            }),
        );
    });
});
