import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { contractEvent } from "../contract";
import {
    answer,
    axeFindings,
    calls,
    emit,
    engine,
    sent,
    settle,
    shot,
    SLOW,
    text,
    uncoveredCharacters,
    cutOff,
    preset,
    usePages,
    visibleText,
} from "./harness";

const pages = usePages();

const reports = async (page: Page) =>
    (await calls(page)).filter((c) => c.cmd === "hud_report").map((c) => String(c.args.line));
const rendered = async (page: Page) =>
    (await calls(page))
        .filter((c) => c.cmd === "plugin:event|emit" && c.args.event === "pick://rendered")
        .map((c) => String(c.args.payload));

describe("pick overlay", () => {
    const hover = { x: 300, y: 10, w: 120, h: 40, name: "", role: "button" };

    it("outlines the element in page pixels, puts the label inside near the top, and describes what it drew", async () => {
        const page = await pages.open("#pick", {
            viewport: { width: 1200, height: 700 },
            before: preset("pick_current", { active: true, hover: null }),
        });
        await page.waitForSelector(".pick-hint");
        expect(await page.getAttribute("body", "data-surface")).toBe("pick");
        expect(await text(page, ".pick-hint")).toBe("Click to capture the element · Esc to cancel");
        expect(await page.locator(".pick-outline").count()).toBe(0);
        await page.waitForFunction(() =>
            (window as unknown as { __zorvikFake: { calls: { cmd: string }[] } }).__zorvikFake.calls.some(
                (c) => c.cmd === "plugin:event|emit",
            ),
        );
        expect(await rendered(page)).toEqual(["drew hint bar only — pick active, no element resolved yet"]);

        await answer(page, "pick_current", { active: true, hover });
        await emit(page, "pick://hover", { ignored: true });
        const outline = page.locator(".pick-outline");
        expect(await outline.getAttribute("style")).toBe("left: 300px; top: 10px; width: 120px; height: 40px;");
        expect(await text(page, ".pick-label")).toBe("button · 120×40");
        expect(await page.getAttribute(".pick-label", "class")).toBe("pick-label pick-label-below");
        expect((await rendered(page)).at(-1)).toBe(
            'drew box 300,10 120x40 css (dpr 1) label "button · 120×40" + hint bar',
        );
        // The first outline stands in place; the next glides from it.
        await settle(page);
        expect(await outline.getAttribute("class")).toBe("pick-outline pick-warm");
        await answer(page, "pick_current", { active: true, hover: { ...hover, x: 1000, y: 300, name: " Save " } });
        await emit(page, "pick://hover", null);
        expect(await outline.getAttribute("class")).toBe("pick-outline pick-warm");
        expect(await page.getAttribute(".pick-label", "class")).toBe("pick-label pick-label-right");
        expect(await axeFindings(page)).toEqual([]);
        expect(await uncoveredCharacters(page)).toEqual([]);
        await shot(page, "pick-overlay", true);

        // Cleared, then a new hover: drawn in place again.
        await answer(page, "pick_current", { active: true, hover: null });
        await emit(page, "pick://hover", null);
        await answer(page, "pick_current", { active: true, hover });
        await page.evaluate(() => {
            const w = window as unknown as {
                __zorvikFake: { emit: (n: string, p: unknown) => void };
                __firstClass: string | null;
            };
            const seen = new MutationObserver(() => {
                const o = document.querySelector(".pick-outline");
                if (o && w.__firstClass === undefined) w.__firstClass = o.getAttribute("class");
            });
            seen.observe(document.body, { subtree: true, childList: true });
            w.__zorvikFake.emit("pick://hover", null);
        });
        await page.waitForSelector(".pick-outline.pick-warm");
        expect(await page.evaluate(() => (window as unknown as { __firstClass: string }).__firstClass)).toBe(
            "pick-outline",
        );

        // Ended: nothing drawn, and said so.
        await answer(page, "pick_current", { active: false, hover: null });
        await emit(page, "pick://hover", null);
        expect(await page.locator(".pick-stage").count()).toBe(0);
        expect((await rendered(page)).at(-1)).toBe("drew nothing — no pick running");
    });

    it("a failing pick_current counts as no pick running", async () => {
        const page = await pages.open("#pick", {
            before: `window.__zorvikPreset = (f) => f.fail("pick_current", "pick state poisoned");`,
        });
        await settle(page);
        expect(await page.locator(".pick-stage").count()).toBe(0);
    });
});

describe("recording pill", () => {
    const PILL = { viewport: { width: 304, height: 76 } };
    const state = (over: Record<string, unknown> = {}) => ({
        active: true,
        elapsed_secs: 3725,
        shy: false,
        paused: false,
        ...over,
    });

    it("shows the clock running from the shell's seconds; paused, it stands with a hollow dot", async () => {
        // On the stopped test clock the page is read directly: waits that poll by frames would stand too.
        const page = await pages.open("#recpill", { ...PILL, clock: true, before: preset("recpill_state", state()) });
        const read = () =>
            page.evaluate(() => ({
                clock: document.querySelector(".recpill-clock")?.textContent ?? null,
                clockLabel: document.querySelector(".recpill-clock")?.getAttribute("aria-label") ?? null,
                stopLabel: document.querySelector(".recpill-stop")?.getAttribute("aria-label") ?? null,
                label: document.querySelector(".recpill-label")?.textContent ?? null,
                dot: document.querySelector(".recpill-dot")?.getAttribute("class") ?? null,
            }));
        const push = (name: string, payload: unknown) =>
            page.evaluate(
                ([n, p]) =>
                    (
                        window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } }
                    ).__zorvikFake.emit(n as string, p),
                [name, payload] as const,
            );
        await page.clock.runFor(100);
        expect(await read()).toMatchObject({ clock: "1:02:05", label: "Recording", dot: "recpill-dot" });
        await page.clock.runFor(2100);
        expect(await read()).toMatchObject({
            clock: "1:02:07",
            clockLabel: "Recording for 1:02:07",
            stopLabel: "Stop recording (1:02:07)",
        });
        const lines = await reports(page);
        expect(lines[0]).toBe("recpill page mounted");
        expect(lines).toContain("recpill state: active=true shy=false elapsed=3725s");

        await push("recpill://state", state({ paused: true, elapsed_secs: 3730 }));
        await page.clock.runFor(3000);
        expect(await read()).toMatchObject({
            clock: "1:02:10",
            label: "Paused",
            dot: "recpill-dot recpill-dot-paused",
            stopLabel: "Stop recording (1:02:10, paused)",
        });
        await push("recpill://state", state({ paused: false, elapsed_secs: 3730 }));
        await page.clock.runFor(1100);
        expect((await read()).clock).toBe("1:02:11");
        await push("recpill://state", state({ active: false }));
        await page.clock.runFor(100);
        expect(
            await page.evaluate(() => [
                !!document.querySelector(".recpill"),
                !!document.querySelector(".recpill-stage"),
            ]),
        ).toEqual([false, true]);
    });

    it("pause, resume and stop call the recorder's commands; the pill changes only with the shell's state", async () => {
        const page = await pages.open("#recpill", { ...PILL, before: preset("recpill_state", state()) });
        await page.waitForSelector(".recpill");
        expect(await page.getAttribute("body", "data-surface")).toBe("recpill");
        expect(await axeFindings(page)).toEqual([]);
        expect(await uncoveredCharacters(page)).toEqual([]);
        await shot(page, "recpill-normal", true);
        await page.getByRole("button", { name: "Pause recording" }).click();
        await settle(page);
        expect(await page.getAttribute(".recpill-icon", "aria-label")).toBe("Pause recording");
        await emit(page, "recpill://state", state({ paused: true }));
        await page.getByRole("button", { name: "Resume recording" }).click();
        await page.locator(".recpill-stop").click();
        await settle(page);
        const cmds = (await calls(page)).map((c) => c.cmd).filter((c) => c.startsWith("record_"));
        expect(cmds).toEqual(["record_pause", "record_resume", "record_toggle"]);
        expect(await reports(page)).toEqual(
            expect.arrayContaining([
                "recpill click: record_pause",
                "recpill click: record_resume",
                "recpill click: stop",
            ]),
        );
        await page.evaluate(() =>
            (window as unknown as { __zorvikFake: { fail: (c: string, t: string) => void } }).__zorvikFake.fail(
                "record_toggle",
                "no recording is running",
            ),
        );
        await page.locator(".recpill-stop").click();
        await settle(page);
        expect(await reports(page)).toContain("recpill click FAILED: stop: no recording is running");
    });

    it("shy: no label or pause, only the stop square, dimmed until the pointer comes near", async () => {
        const page = await pages.open("#recpill", { ...PILL, before: preset("recpill_state", state({ shy: true })) });
        await page.waitForSelector(".recpill");
        expect(await page.getAttribute(".recpill-stage", "class")).toBe("recpill-stage recpill-stage-shy");
        expect(await page.getAttribute(".recpill", "class")).toBe("recpill recpill-panel-shy recpill-dim");
        expect(await page.locator(".recpill-label, .recpill-icon").count()).toBe(0);
        expect(await text(page, ".recpill-stop")).toBe("");
        await emit(page, "recpill://near", true);
        expect(await page.getAttribute(".recpill", "class")).toBe("recpill recpill-panel-shy");
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "recpill-shy", true);
    });

    it("a press on the clock starts a drag; the right button or a press on stop does not; failures are reported", async () => {
        const page = await pages.open("#recpill", { ...PILL, before: preset("recpill_state", state()) });
        await page.waitForSelector(".recpill");
        const drags = async () => (await calls(page)).filter((c) => c.cmd === "recpill_drag");
        await page.locator(".recpill-clock").click({ button: "right" });
        await page.locator(".recpill-stop").dispatchEvent("pointerdown", { button: 0, bubbles: true });
        expect(await drags()).toEqual([]);
        const box = (await page.locator(".recpill-clock").boundingBox())!;
        await page.mouse.move(box.x + 5, box.y + 5);
        await page.mouse.down();
        await page.mouse.up();
        await settle(page);
        const d = await drags();
        expect(d.length).toBe(1);
        expect(d[0].args.grabX).toBeCloseTo(box.x + 5, 0);
        expect(d[0].args.grabY).toBeCloseTo(box.y + 5, 0);
        const lines = await reports(page);
        expect(lines).toContain("recpill pointerdown: ignored, button=2");
        expect(lines).toContain("recpill pointerdown: button.recpill-stop — let through to a button");
        expect(lines).toContain("recpill pointerdown: span.recpill-clock — starting a drag");
        await page.evaluate(() =>
            (window as unknown as { __zorvikFake: { fail: (c: string, t: string) => void } }).__zorvikFake.fail(
                "recpill_drag",
                "there is no recording bar to move",
            ),
        );
        await page.mouse.down();
        await page.mouse.up();
        await settle(page);
        expect(await reports(page)).toContain("recpill drag FAILED: there is no recording bar to move");
    });
});

describe("quick-add card", () => {
    const CARD = { viewport: { width: 320, height: 104 } };

    it("adds the trimmed word and closes once the engine has kept it", async () => {
        const page = await pages.open("#dictadd", CARD);
        await page.waitForSelector(".da-card");
        expect(await page.getAttribute("body", "data-surface")).toBe("dictadd");
        expect(await page.evaluate(() => document.activeElement?.tagName)).toBe("INPUT");
        expect(await page.getAttribute(".da-add", "disabled")).not.toBeNull();
        expect(await page.getAttribute(".da-row input", "maxlength")).toBe("40");
        await page.keyboard.type("  kubectl  ");
        expect(await axeFindings(page)).toEqual([]);
        expect(await uncoveredCharacters(page)).toEqual([]);
        await shot(page, "dictadd-card");
        await page.keyboard.press("Enter");
        await settle(page);
        expect(await sent(page)).toEqual([
            { type: "edit_dictionary", edits: [{ op: "add_vocabulary", term: "kubectl" }] },
        ]);
        expect((await calls(page)).some((c) => c.cmd === "dictadd_close")).toBe(false);
        await engine(page, contractEvent("dictionary"));
        expect((await calls(page)).some((c) => c.cmd === "dictadd_close")).toBe(true);
        expect(await page.inputValue(".da-row input")).toBe("");
    });

    it("a long refusal wraps in full inside the card", async () => {
        const page = await pages.open("#dictadd", CARD);
        await page.waitForSelector(".da-card");
        await page.keyboard.type("kubectl");
        await page.keyboard.press("Enter");
        const reason =
            "“kubectl” is already in the built-in Software development library, which is switched on, so adding it here would change nothing.";
        await engine(page, { type: "error", message: "dictionary: " + reason });
        expect(await text(page, ".da-refused")).toBe(reason);
        expect(await cutOff(page, ".da-refused")).toEqual([]);
        // The engine's own refusals, for the longest word the field takes, are read without scrolling.
        for (const term of ["kubectl", "x".repeat(20) + " " + "y".repeat(19)]) {
            const refusal = term + " is already in the built-in Software development library";
            await page.locator(".da-row input").fill(term);
            await page.keyboard.press("Enter");
            await engine(page, { type: "error", message: "dictionary: " + refusal });
            await page.locator(".da-card").evaluate((c) => (c.scrollTop = 0));
            expect(await visibleText(page, ".da-refused")).toBe(refusal);
            // and the field to try another word stays in full view
            const field = await page.locator(".da-row").evaluate((r) => r.getBoundingClientRect().toJSON());
            expect(field.top).toBeGreaterThanOrEqual(0);
            expect(field.bottom).toBeLessThanOrEqual(104);
        }
        await shot(page, "dictadd-refused-long");
        const lines = await page
            .locator(".da-refused")
            .evaluate((e) => e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight));
        expect(lines).toBeGreaterThan(1.5);
    });

    it("a refused word stays with the engine's reason; blanks just close; shown again starts empty", async () => {
        const page = await pages.open("#dictadd", CARD);
        await page.waitForSelector(".da-card");
        await page.keyboard.type("a".repeat(45));
        expect(await page.inputValue(".da-row input")).toBe("a".repeat(40));
        await page.keyboard.press("Enter");
        await engine(page, { type: "error", message: "dictionary: rejected, term is too long (max 32 characters)" });
        expect(await text(page, ".da-refused")).toBe("rejected, term is too long (max 32 characters)");
        expect((await calls(page)).some((c) => c.cmd === "dictadd_close")).toBe(false);
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "dictadd-refused");
        await emit(page, "dictadd://shown", null);
        expect(await page.inputValue(".da-row input")).toBe("");
        expect(await page.locator(".da-refused").count()).toBe(0);
        await page.keyboard.type("   ");
        await page.keyboard.press("Enter");
        await settle(page);
        expect((await sent(page)).length).toBe(1);
        expect((await calls(page)).filter((c) => c.cmd === "dictadd_close").length).toBe(1);
        await page.keyboard.type("x");
        await page.keyboard.press("Escape");
        await settle(page);
        expect((await calls(page)).filter((c) => c.cmd === "dictadd_close").length).toBe(2);
        expect(await page.inputValue(".da-row input")).toBe("");
    });
});

describe("scratchpad", () => {
    const PAD = { viewport: { width: 620, height: 420 } };

    it("lists the notes, opens one, autosaves edits and deletes in two steps", async () => {
        const page = await pages.open("#scratchpad", PAD);
        await page.waitForSelector(".sp-shell");
        expect(await page.getAttribute("body", "data-surface")).toBe("scratchpad");
        expect(await sent(page)).toEqual([{ type: "get_history", limit: 50 }]);
        expect(await text(page, ".sp-empty")).toBe(
            "No notes yet. Type in the editor, or dictate straight into this window — it saves itself.",
        );
        await engine(page, contractEvent("history"));
        const titles = await page.$$eval(".sp-item-title", (e) => e.map((x) => x.textContent));
        expect(titles[0]).toBe("Buy milk.");
        await page.locator(".sp-item").first().click();
        expect(await text(page, ".sp-status")).toBe("Loading…");
        expect(await page.getAttribute(".sp-editor", "readonly")).not.toBeNull();
        await engine(page, {
            type: "note_body",
            note: {
                ...(contractEvent("note_body").note as object),
                path: "/home/u/.zorvik/notes/a.md",
                truncated: false,
            },
        });
        expect(await page.inputValue(".sp-editor")).toBe("# Buy milk\n");
        expect(await page.getAttribute(".sp-item-on", "class")).toBe("sp-item sp-item-on");
        await page.locator(".sp-editor").press("End");
        await page.locator(".sp-editor").pressSequentially("and eggs");
        // On a loaded machine a pause between two keys can outlast the autosave's wait, so an
        // earlier save may hold part of the words; the last one holds them all, in the same note.
        await page.waitForFunction(
            () =>
                (window as unknown as { __zorvikFake: { sent: () => { type: string; text?: string }[] } }).__zorvikFake
                    .sent()
                    .some((c) => c.type === "save_note" && c.text === "# Buy milk\nand eggs"),
            null,
            { timeout: 3000 * SLOW },
        );
        const saves = (await sent(page)).filter((c) => c.type === "save_note");
        expect(saves.at(-1)).toEqual({
            type: "save_note",
            path: "/home/u/.zorvik/notes/a.md",
            text: "# Buy milk\nand eggs",
        });
        expect(saves.every((c) => c.path === "/home/u/.zorvik/notes/a.md")).toBe(true);
        await page.locator(".sp-search").fill("NOTHING-LIKE-THIS");
        expect(await text(page, ".sp-empty")).toBe("Nothing matches.");
        await page.locator(".sp-search").fill("");
        expect(await axeFindings(page)).toEqual([]);
        expect(await uncoveredCharacters(page)).toEqual([]);
        await shot(page, "scratchpad");

        await page.getByRole("button", { name: "Delete Buy milk." }).click();
        await page.getByRole("button", { name: "Move to trash" }).click();
        expect((await sent(page)).at(-1)).toEqual({ type: "delete_note", path: "/home/u/.zorvik/notes/a.md" });
        expect(await page.inputValue(".sp-editor")).toBe("");
        await engine(page, contractEvent("deleted", 1));
        expect(await text(page, ".sp-status")).toBe("Moved that note to the trash. You can put it back from there.");
    });

    it.each([184, 140])(
        "with a %i px list, arming delete keeps the title and the age on one line each, the title's start in sight",
        async (col) => {
            const page = await pages.open("#scratchpad", {
                ...PAD,
                before: `localStorage.setItem("zorvik.scratchpad.col", "${col}");`,
            });
            await page.waitForSelector(".sp-shell");
            await engine(page, contractEvent("history"));
            const row = page.locator(".sp-row").first();
            const look = () =>
                row.evaluate((r) => {
                    const part = (sel: string) => {
                        const e = r.querySelector(sel)!;
                        const lh = parseFloat(getComputedStyle(e).fontSize) * 1.6;
                        return {
                            width: Math.round(e.getBoundingClientRect().width),
                            oneLine: e.getBoundingClientRect().height < lh,
                        };
                    };
                    return { title: part(".sp-item-title"), age: part(".sp-item-age") };
                });
            const before = { ...(await look()), seen: await visibleText(page, ".sp-row >> nth=0 >> .sp-item-title") };
            await row.getByRole("button", { name: /^Delete / }).click();
            await page.waitForSelector(".sp-del-go");
            const after = { ...(await look()), seen: await visibleText(page, ".sp-row >> nth=0 >> .sp-item-title") };
            // The answers take the place of Delete, and their room from the title, never its line.
            expect([after.title.oneLine, after.age.oneLine]).toEqual([before.title.oneLine, before.age.oneLine]);
            expect(before.age.oneLine && before.title.oneLine).toBe(true);
            expect(after.seen).not.toBe("");
            expect(before.seen.startsWith(after.seen)).toBe(true);
            expect(await visibleText(page, ".sp-del-go")).toBe("Move to trash");
            expect(await visibleText(page, ".sp-del-armed .sp-del:not(.sp-del-go)")).toBe("Cancel");
            await shot(page, "scratchpad-armed-" + col);
        },
    );

    it("at the window's first size, arming delete keeps the row's height: the answers stand where Delete stood", async () => {
        const page = await pages.open("#scratchpad", { viewport: { width: 520, height: 420 } });
        await page.waitForSelector(".sp-shell");
        await engine(page, contractEvent("history"));
        const row = page.locator(".sp-row").first();
        const boxes = () =>
            row.evaluate((r) => {
                const box = (sel: string) => r.querySelector(sel)?.getBoundingClientRect().toJSON() as DOMRect;
                return {
                    row: r.getBoundingClientRect().toJSON() as DOMRect,
                    item: box(".sp-item"),
                    del: box(".sp-del-arm"),
                    go: box(".sp-del-go"),
                    cancel: box(".sp-del-armed .sp-del:not(.sp-del-go)"),
                };
            });
        const before = await boxes();
        await row.getByRole("button", { name: /^Delete / }).click();
        await page.waitForSelector(".sp-del-go");
        const after = await boxes();
        expect([before.row.height, after.row.height]).toEqual([46, 46]);
        // one above the other, right of the note's button, ending where Delete ended
        for (const answer of [after.go, after.cancel]) {
            expect(answer.left).toBeGreaterThanOrEqual(after.item.right);
            expect(answer.right).toBeCloseTo(before.del.right, 0);
            expect(answer.top).toBeGreaterThanOrEqual(after.row.top);
            expect(answer.bottom).toBeLessThanOrEqual(after.row.bottom);
        }
        expect(after.cancel.top).toBeGreaterThanOrEqual(after.go.bottom);
        expect(await visibleText(page, ".sp-del-go")).toBe("Move to trash");
        expect(await visibleText(page, ".sp-del-armed .sp-del:not(.sp-del-go)")).toBe("Cancel");
        await shot(page, "scratchpad-armed-first-size");
    });

    it("a new note saved after the user moved on does not take the old note's path", async () => {
        const page = await pages.open("#scratchpad", PAD);
        await page.waitForSelector(".sp-editor");
        await page.locator(".sp-editor").fill("first note");
        await page.getByRole("button", { name: "New note" }).click();
        expect((await sent(page)).at(-1)).toEqual({ type: "save_note", text: "first note" });
        await page.locator(".sp-editor").fill("second note");
        await engine(page, contractEvent("note_saved"));
        await page.getByRole("button", { name: "Close" }).click();
        await settle(page);
        expect((await sent(page)).at(-1)).toEqual({ type: "save_note", text: "second note" });
        expect((await calls(page)).some((c) => c.cmd === "scratchpad_close")).toBe(true);
    });

    it("keeps the list width in storage, clamped to the window; the grip moves with the arrow keys", async () => {
        const page = await pages.open("#scratchpad", {
            viewport: { width: 400, height: 300 },
            before: `localStorage.setItem("zorvik.scratchpad.col", "500");`,
        });
        await page.waitForSelector(".sp-grip");
        expect(await page.getAttribute(".sp-grip", "aria-valuenow")).toBe("220");
        await page.locator(".sp-grip").focus();
        await page.keyboard.press("Home");
        await page.keyboard.press("Shift+ArrowLeft");
        expect(await page.getAttribute(".sp-grip", "aria-valuenow")).toBe("152");
        expect(await page.evaluate(() => localStorage.getItem("zorvik.scratchpad.col"))).toBe("152");
        await page.keyboard.press("ArrowLeft");
        await page.keyboard.press("ArrowLeft");
        expect(await page.getAttribute(".sp-grip", "aria-valuenow")).toBe("140");
    });
});
