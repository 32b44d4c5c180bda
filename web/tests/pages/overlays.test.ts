import { describe, expect, it } from "vitest";
import { calls, emit, engine, failCommand, sent, axeFindings, settle, shot, SLOW, text, usePages } from "./harness";
import type { Page } from "playwright-core";
import { contractEvent } from "../contract";

const pages = usePages();

async function reports(page: Page): Promise<string[]> {
    return (await calls(page)).filter((c) => c.cmd === "hud_report").map((c) => String(c.args.line));
}

describe("tip", () => {
    it("shows the current tip, follows the shell's messages and draws nothing for an empty text", async () => {
        const page = await pages.open("#tip", {
            viewport: { width: 280, height: 40 },
            before: `window.__zorvikPreset = (f) => f.answer("tip_current", () => "Transcribing");`,
        });
        await page.waitForSelector(".tip-pill");
        expect(await page.getAttribute("body", "data-surface")).toBe("tip");
        expect(await text(page, ".tip-pill")).toBe("Transcribing");
        expect(await page.locator(".tip-dots i").count()).toBe(3);
        expect(await page.locator(".tip-pill").evaluate((p) => getComputedStyle(p).padding)).toBe("8px 13px");
        // Raised as a face, not as the close shadow of a popup.
        const shadows = await page.locator(".tip-pill").evaluate((p) => {
            const probe = (v: string) => {
                const el = document.body.appendChild(document.createElement("div"));
                el.style.boxShadow = v;
                const out = getComputedStyle(el).boxShadow;
                el.remove();
                return out;
            };
            return [getComputedStyle(p).boxShadow, probe("var(--e-face)"), probe("var(--e-close)")];
        });
        expect(shadows[0]).toBe(shadows[1]);
        expect(shadows[0]).not.toBe(shadows[2]);
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "tip-transcribing", true);
        await emit(page, "tip://message", "Copied");
        expect(await text(page, ".tip-pill")).toBe("Copied");
        expect(await page.locator(".tip-dots").count()).toBe(0);
        await emit(page, "tip://message", "");
        expect(await page.locator(".tip-pill").count()).toBe(0);
        expect(await page.locator(".tip-stage").count()).toBe(1);
    });
});

describe("palette toolbar", () => {
    const TOOLBAR = { viewport: { width: 340, height: 170 } };
    const centres = (page: Page) =>
        page.$$eval(".tb-btn:not(.tb-close)", (els) =>
            els.map((e) => {
                const s = (e as HTMLElement).style;
                return [Math.round(parseFloat(s.left) * 10) / 10, Math.round(parseFloat(s.top) * 10) / 10];
            }),
        );

    it("fans the five built-in entries out by default, their keys in caps, the close button at the centre", async () => {
        const page = await pages.open("#toolbar", TOOLBAR);
        await page.waitForSelector(".tb-btn");
        expect(await page.getAttribute("body", "data-surface")).toBe("toolbar");
        expect(await page.$$eval(".tb-btn .tb-label", (e) => e.map((x) => x.textContent))).toEqual([
            "Text",
            "Grab",
            "Annotate",
            "Element",
            "Finish",
        ]);
        expect(await page.$$eval(".tb-key", (e) => e.map((x) => x.textContent))).toEqual(["T", "S", "A", "E"]);
        expect(await centres(page)).toEqual([
            [82.5, 115.6],
            [115.9, 69.6],
            [170, 52],
            [224.1, 69.6],
            [257.5, 115.6],
        ]);
        expect(await page.getAttribute(".tb-close", "title")).toBe(
            "Close the toolbar \u2014 Esc (free mode keeps recording)",
        );
        expect(await reports(page)).toContain("toolbar page mounted");
        expect(await axeFindings(page)).toEqual([]);
        await page.emulateMedia({ reducedMotion: "reduce" });
        await shot(page, "toolbar-default", true);
    });

    it("takes the engine's entries, draws eight and reports the rest, with glyphs and image icons", async () => {
        const page = await pages.open("#toolbar", TOOLBAR);
        const actions = [
            ...["selection", "grab", "annotate", "element", "finish"].map((id) => ({
                id,
                label: id,
                key: "",
                icon: "",
            })),
            { id: "star", label: "Star", key: "", icon: "\u2605" },
            { id: "notes", label: "notes", key: "N", icon: "" },
            { id: "pic", label: "Pic", key: "", icon: "/home/u/.zorvik/a.PNG" },
            { id: "x1", label: "x1", key: "", icon: "" },
            { id: "x2", label: "x2", key: "", icon: "" },
        ];
        await engine(page, { type: "toolbar", open: true, actions });
        expect(await page.locator(".tb-btn:not(.tb-close)").count()).toBe(8);
        expect(await page.$$eval(".tb-glyph", (e) => e.map((x) => x.textContent))).toEqual(["\u2605", "N"]);
        expect(await page.getAttribute(".tb-btn img", "src")).toBe(
            "asset://localhost/" + encodeURIComponent("/home/u/.zorvik/a.PNG"),
        );
        expect(await reports(page)).toContain(
            "toolbar fan overflow: 2 action(s) not shown (x1, x2) \u2014 keys still work",
        );
        // An opening without entries keeps them.
        await engine(page, { type: "toolbar", open: true, actions: [] });
        expect(await page.locator(".tb-btn:not(.tb-close)").count()).toBe(8);
    });

    it("a choice folds the toolbar, asks the shell to hide it, and only then runs the entry", async () => {
        const page = await pages.open("#toolbar", TOOLBAR);
        await page.waitForSelector(".tb-btn");
        // The fold lasts a fraction of a second: note each call with whether the toolbar was folding.
        await page.evaluate(() => {
            const w = window as unknown as {
                __zorvikFake: { calls: { cmd: string }[] };
                __folded: string[];
            };
            w.__folded = [];
            const calls = w.__zorvikFake.calls;
            const push = calls.push.bind(calls);
            calls.push = (...items) => {
                for (const c of items) if (document.querySelector(".tb-stage.tb-folding")) w.__folded.push(c.cmd);
                return push(...items);
            };
        });
        await page.locator(".tb-btn", { hasText: "Grab" }).click();
        await failCommand(page, "pick_start", "no overlay");
        await emit(page, "toolbar://shown", null);
        await page.locator(".tb-btn", { hasText: "Element" }).click();
        await page.waitForFunction(() =>
            (
                window as unknown as { __zorvikFake: { calls: { cmd: string; args: { line?: string } }[] } }
            ).__zorvikFake.calls.some(
                (c) => c.cmd === "hud_report" && c.args.line === "toolbar click FAILED: element: no overlay",
            ),
        );
        await emit(page, "toolbar://shown", null);
        await page.locator(".tb-btn", { hasText: "Text" }).click();
        await page.waitForFunction(() =>
            (window as unknown as { __zorvikFake: { sent: () => { type: string }[] } }).__zorvikFake
                .sent()
                .some((c) => c.type === "free_selection"),
        );
        expect((await sent(page)).map((c) => c.type)).toContain("free_selection");
    });

    it("folds away by itself after six seconds without the pointer", async () => {
        const page = await pages.open("#toolbar", { ...TOOLBAR, clock: true });
        // The stopped clock moves only here: let the page mount and subscribe first.
        await page.clock.runFor(200);
        await page.evaluate(() =>
            (window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } }).__zorvikFake.emit(
                "toolbar://shown",
                null,
            ),
        );
        await page.clock.runFor(5900);
        expect(await reports(page)).not.toContain("toolbar dismiss: expired");
        await page.clock.runFor(400);
        expect(await reports(page)).toContain("toolbar dismiss: expired");
        await page.clock.runFor(400);
        expect((await calls(page)).some((c) => c.cmd === "toolbar_dismiss")).toBe(true);
    });
});

describe("edge bar", () => {
    const shapes = async (page: Page) =>
        (await calls(page)).filter((c) => c.cmd === "menubar_shape").map((c) => c.args);

    it("starts as the pill, asks for its shape, opens into the column on hover with the hovered disc's tooltip", async () => {
        const page = await pages.open("#menubar", {
            viewport: { width: 244, height: 504 },
            before: `window.__zorvikPreset = (f) => f.answer("menubar_edge", () => "left");`,
        });
        await page.waitForSelector(".mb-pill");
        expect(await page.getAttribute("body", "data-surface")).toBe("menubar");
        expect(await page.getAttribute(".mb-stage", "class")).toBe("mb-stage mb-left");
        expect((await shapes(page))[0]).toEqual({ shape: "pill", seq: 1, discs: 9 });
        await emit(page, "menubar://hover", { over: true, side: "right", disc: 2 });
        await page.waitForSelector(".mb-column");
        expect(await page.getAttribute(".mb-stage", "class")).toBe("mb-stage mb-right");
        expect(await page.locator(".mb-btn").count()).toBe(9);
        expect(await page.locator(".mb-btn").nth(2).getAttribute("data-tip")).toBe("");
        expect(await text(page, ".mb-btn:nth-child(3) .mb-tip")).toBe("Screenshot \u2014 drag out a region");
        expect((await shapes(page)).at(-1)).toMatchObject({ shape: "column", discs: 9 });
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "edgebar-column", true);

        // Leaving: the column closes after 120 + 150 ms; a reset returns to the pill with a new request.
        await emit(page, "menubar://hover", { over: false, side: "right", disc: null });
        await page.waitForSelector(".mb-pill", { timeout: 2000 * SLOW });
        const before = (await shapes(page)).length;
        await emit(page, "menubar://reset", "left");
        expect(await page.getAttribute(".mb-stage", "class")).toBe("mb-stage mb-left");
        expect((await shapes(page)).length).toBe(before + 1);
    });

    it("becomes the strip in a session, disables it while finishing, and drops a second toggle", async () => {
        const page = await pages.open("#menubar", { viewport: { width: 222, height: 104 } });
        await engine(page, { type: "free", active: true });
        await page.waitForSelector(".mb-strip");
        expect(await page.getAttribute(".mb-strip", "data-state")).toBe("recording");
        expect((await shapes(page)).at(-1)).toMatchObject({ shape: "strip" });
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "edgebar-strip", true);
        // Both clicks in one turn: the latch lasts a second and a half, which a loaded machine can
        // spend between two clicks of the test.
        await page.evaluate(() => {
            const finish = document.querySelectorAll<HTMLElement>(".mb-small")[1];
            finish.click();
            finish.click();
        });
        await settle(page);
        expect((await sent(page)).filter((c) => c.type === "free_toggle").length).toBe(1);
        expect(await reports(page)).toContain("menubar click: finish dropped \u2014 a toggle is already in flight");
        await engine(page, { type: "state", state: "hands_free_finishing" });
        expect(await page.getAttribute(".mb-strip", "data-state")).toBe("finishing");
        expect(await page.locator(".mb-small:disabled").count()).toBe(2);
    });

    it.each([
        ["right", 191, 217],
        ["left", 5, 31],
    ] as const)("on the %s edge the strip's buttons sit where the shell hit-tests them", async (edge, x1, x2) => {
        const page = await pages.open("#menubar", {
            viewport: { width: 222, height: 104 },
            before: `window.__zorvikPreset = (f) => f.answer("menubar_edge", () => ${JSON.stringify(edge)});`,
        });
        await engine(page, { type: "free", active: true });
        await page.waitForSelector(`.mb-stage.mb-${edge} .mb-strip`);
        const rects = await page.$$eval(".mb-small", (bs) =>
            bs.map((b) => {
                const r = b.getBoundingClientRect();
                return [r.left, r.right, r.top, r.bottom];
            }),
        );
        expect(rects).toEqual([
            [x1, x2, 7, 33],
            [x1, x2, 71, 97],
        ]);
    });

    it.each(["right", "left"] as const)(
        "on the %s edge every tooltip is at most 170 wide and inside the window; buttons take the page font",
        async (edge) => {
            const page = await pages.open("#menubar", {
                viewport: { width: 244, height: 504 },
                before: `window.__zorvikPreset = (f) => f.answer("menubar_edge", () => ${JSON.stringify(edge)});`,
            });
            // The longest labels: a running meeting's and recording's, with the engine's chords.
            const modes = ["grab", "meeting", "video", "dictionary", "translate", "usage"];
            const config: Record<string, unknown> = {
                ...contractEvent("config"),
                hotkey: "Ctrl+Win",
                mode_keys: modes.map((id) => ({ id, label: id, key: id[0].toUpperCase(), default_key: "" })),
            };
            delete config.controls;
            await engine(page, config);
            await engine(page, { type: "meeting", phase: "recording" });
            await emit(page, "core://recording", true);
            const boxes: { label: string; left: number; right: number; width: number; clear: string[] }[] = [];
            for (let disc = 0; disc < 9; disc++) {
                await emit(page, "menubar://hover", { over: true, side: edge, disc });
                boxes.push(
                    await page.locator("[data-tip] .mb-tip").evaluate((t) => {
                        const r = t.getBoundingClientRect();
                        // Beside its own disc only: within that disc's row (the disc and half of
                        // each 10 px gap), and over no other disc.
                        const discs = Array.from(document.querySelectorAll(".mb-btn"));
                        const own = t.closest(".mb-btn")!;
                        const row = own.getBoundingClientRect();
                        const clear: string[] = [];
                        if (r.top < row.top - 5 || r.bottom > row.bottom + 5) clear.push("outside its row");
                        discs.forEach((d, i) => {
                            const o = d.getBoundingClientRect();
                            if (
                                d !== own &&
                                r.left < o.right &&
                                r.right > o.left &&
                                r.top < o.bottom &&
                                r.bottom > o.top
                            )
                                clear.push("over disc " + i);
                        });
                        return { label: t.textContent ?? "", left: r.left, right: r.right, width: r.width, clear };
                    }),
                );
            }
            expect(boxes.map((b) => b.label)).toContain("Stop the meeting — finalize the notes Ctrl+Super+M");
            expect(boxes.map((b) => b.label)).toContain("Stop recording the screen — save Ctrl+Super+V");
            for (const b of boxes) {
                expect(b.width, b.label).toBeLessThanOrEqual(170);
                expect(b.left, b.label).toBeGreaterThanOrEqual(0);
                expect(b.right, b.label).toBeLessThanOrEqual(244);
                expect(b.clear, b.label).toEqual([]);
            }
            // The disc showing its tip is drawn above its neighbours.
            const lifted = await page.$$eval(".mb-btn", (ds) => ds.map((d) => getComputedStyle(d).zIndex));
            expect(lifted.filter((z) => z === "1")).toHaveLength(1);
            await shot(page, "edgebar-tips-" + edge, true);
            const fonts = await page.evaluate(() => [
                getComputedStyle(document.querySelector(".mb-btn")!).fontFamily,
                getComputedStyle(document.body).fontFamily,
            ]);
            expect(fonts[0]).toBe(fonts[1]);
        },
    );

    it("hides controls the config hides: only Settings left is one disc", async () => {
        const page = await pages.open("#menubar", { viewport: { width: 244, height: 72 } });
        const ids = ["dictate", "scratchpad", "grab", "meeting", "video", "dictionary", "translate", "usage"];
        await engine(page, {
            type: "config",
            controls: ids.map((i) => ({
                id: "bar." + i,
                label: i,
                surface: "bar",
                mode: "",
                detail: "",
                hidden: true,
            })),
        });
        await emit(page, "menubar://hover", { over: true, side: "right", disc: null });
        await page.waitForSelector(".mb-column");
        expect(await page.locator(".mb-btn").count()).toBe(1);
        expect((await shapes(page)).at(-1)).toMatchObject({ shape: "column", discs: 1 });
        await page.locator(".mb-btn").click();
        await settle(page);
        expect((await calls(page)).some((c) => c.cmd === "show_settings")).toBe(true);
    });
});
