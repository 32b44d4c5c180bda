import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import {
    axeFindings,
    calls,
    emit,
    engine,
    failCommand,
    sent,
    shot,
    text,
    SLOW,
    usePages,
    visibleText,
    seenText,
} from "./harness";

const pages = usePages();
const HUD = { viewport: { width: 364, height: 132 } };

/** The contract's config with the engine's list of heads-up controls. */
function hudConfig(hidden: string[] = []) {
    const modes = [
        ["grab", "Screenshot"],
        ["free", "Free mode"],
        ["meeting", "Meeting"],
        ["video", "Screen recording"],
        ["dictionary", "Dictionary"],
        ["translate", "Translate"],
        ["usage", "Claude usage"],
    ];
    const controls = [
        ...modes.map(([mode, label]) => ({
            id: "hud." + mode,
            label,
            surface: "hud",
            mode,
            detail: "",
            hidden: hidden.includes("hud." + mode),
        })),
        {
            id: "hud.start",
            label: "Start free mode",
            surface: "hud",
            mode: "",
            detail: "",
            hidden: hidden.includes("hud.start"),
        },
        { id: "hud.toolbar", label: "Open the toolbar", surface: "hud", mode: "", detail: "", hidden: false },
    ];
    const keys = modes.map(([id, label]) => ({
        id,
        label,
        key: id === "video" ? "V" : id[0].toUpperCase(),
        default_key: id[0].toUpperCase(),
    }));
    return { ...contractEvent("config"), controls, mode_keys: keys };
}

/**
 * The parts of the heads-up row that a person can see, in order: each inside the panel, clear of
 * the others and, where it is a text, read whole (else named "cut"). Run in the page.
 */
function rowParts(row: Element, seen: (e: Element) => string): string[] {
    const PARTS: [string, string][] = [
        ["dot", ".hud-dot"],
        ["meter", ".hud-meter"],
        ["label", ".hud-label"],
        ["clock", ".hud-elapsed"],
        ["count", ".hud-refs"],
        ["chord", ".hud-chord"],
        ["finish", ".hud-primary"],
        ["start", ".hud-start"],
        ["settings", ".hud-settings"],
        ["cancel", ".hud-cancel"],
    ];
    const panel = row.closest(".hud-panel")!.getBoundingClientRect();
    const out: string[] = [];
    const boxes: DOMRect[] = [];
    for (const [name, selector] of PARTS) {
        const el = row.querySelector(selector);
        if (!el || !el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
        const r = el.getBoundingClientRect();
        if (r.width < 1 || r.height < 1) continue;
        const inside = r.left >= panel.left && r.right <= panel.right && r.top >= panel.top && r.bottom <= panel.bottom;
        const clear = boxes.every(
            (b) =>
                Math.min(b.right, r.right) - Math.max(b.left, r.left) <= 0.5 ||
                Math.min(b.bottom, r.bottom) - Math.max(b.top, r.top) <= 0.5,
        );
        const whole = name === "label" || seen(el) === (el.textContent ?? "").replace(/\s+/g, " ").trim();
        out.push(inside && clear && whole ? name : name + " cut");
        boxes.push(r);
    }
    return out;
}

describe("heads-up display", () => {
    it("draws only its panel on a transparent window and reports its first state", async () => {
        const page = await pages.open("#hud", HUD);
        expect(await page.getAttribute("body", "data-surface")).toBe("hud");
        const bg = await page.evaluate(() => [
            getComputedStyle(document.body).backgroundColor,
            getComputedStyle(document.documentElement).backgroundColor,
        ]);
        expect(bg).toEqual(["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
        expect(await text(page, ".hud-label")).toBe("Idle");
        expect(await page.getAttribute(".hud-meter", "data-meter")).toBe("armed");
        expect((await calls(page)).find((c) => c.cmd === "hud_rendered")?.args).toEqual({ state: "idle" });
        expect(await page.locator(".hud-panel").isVisible()).toBe(true);
        expect(await page.locator(".shell").count()).toBe(0);
        await shot(page, "hud-idle", true);
    });

    it("listening: the meter follows the level and the mode row opens with the engine's keys", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, contractEvent("ready"));
        await engine(page, hudConfig());
        await engine(page, { type: "state", state: "listening" });
        expect(await text(page, ".hud-label")).toBe("Listening");
        expect(await page.getAttribute(".hud-row", "data-state")).toBe("listening");
        expect(await page.getAttribute(".hud-panel", "class")).toContain("hud-panel-open");
        const modes = page.locator(".hud-modes button.hud-mode");
        expect(await modes.count()).toBe(8); // seven modes and the user's palette button
        expect(await modes.first().getAttribute("title")).toBe("Screenshot — G");
        const clips: string[] = [];
        for (const level of [0.002, 0.05, 0.9]) {
            await engine(page, { type: "level", level });
            clips.push(await page.$eval(".hud-meter-lit", (el) => (el as HTMLElement).style.clipPath));
        }
        expect(new Set(clips).size).toBe(3);
        await shot(page, "hud-listening", true);
        // the panel's own layout report: both rows fit inside the 364 x 132 window
        await page.waitForFunction(() =>
            (
                window as unknown as { __zorvikFake: { calls: { cmd: string; args: { line?: string } }[] } }
            ).__zorvikFake.calls.some(
                (c) =>
                    c.cmd === "hud_report" &&
                    String(c.args.line).startsWith("hud geometry (settled, modes=open, state=listening)"),
            ),
        );
        const geometry = (await calls(page))
            .map((c) => String(c.args.line))
            .filter((l) => l.startsWith("hud geometry (settled"))
            .at(-1);
        // the line's form, member by member
        expect(geometry).toMatch(
            /^hud geometry \(settled, modes=open, state=listening\): innerHeight=132 panel=[\d.]+ rows=\[hud-modes:\d+ hud-row:48\] panelTop=\d+ panelBottom=\d+ scrollH=\d+ clientH=\d+ rows-fit panel-inside$/,
        );
        await engine(page, { type: "state", state: "processing" });
        expect(await text(page, ".hud-label")).toBe("Transcribing");
        expect(await page.locator("button.hud-start").isDisabled()).toBe(true);
        expect(await page.locator("button.hud-cancel").getAttribute("title")).toBe("Too late to cancel");
    });

    it("at the window's width every tile shows its icon and its whole key cap, with every mode keyed", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, contractEvent("ready"));
        await engine(page, hudConfig()); // with the user's "sparkles" button
        await engine(page, { type: "state", state: "listening" });
        await page.waitForFunction(() => document.querySelector(".hud-panel-open"));
        // Each tile's parts as a person sees them: "cut" where a box that clips it (the tile, the
        // row, the panel, the window) hides part of it, or where a word's end is ellipsised.
        const tiles = await page.$$eval(".hud-modes .hud-mode", (buttons) =>
            buttons.map((b) => {
                const parts = Array.from(b.children).map((part) => {
                    const r = part.getBoundingClientRect();
                    const clipped = [] as DOMRect[];
                    for (let a = part.parentElement; a; a = a.parentElement)
                        if (getComputedStyle(a).overflowX !== "visible") clipped.push(a.getBoundingClientRect());
                    clipped.push(new DOMRect(0, 0, window.innerWidth, window.innerHeight));
                    const whole =
                        r.width > 0 &&
                        clipped.every((c) => r.left >= c.left - 0.5 && r.right <= c.right + 0.5) &&
                        part.scrollWidth <= part.clientWidth + 0.5;
                    const name = part.tagName === "KBD" ? "key " + part.textContent : "icon";
                    return whole ? name : name + " cut";
                });
                return b.getAttribute("title") + ": " + parts.join(", ");
            }),
        );
        expect(tiles).toEqual([
            "Screenshot — G: icon, key G",
            "Free mode — F: icon, key F",
            "Meeting — M: icon, key M",
            "Video — V: icon, key V",
            "Dictionary — D: icon, key D",
            "Translate — T: icon, key T",
            "Claude usage — U: icon, key U",
            "Summarise — S: icon, key S",
        ]);
        expect(await text(page, ".hud-mode[data-button=summarise] span")).toBe("sparkles");
        await shot(page, "hud-modes-keyed", true);
    });

    it("free mode: clock and references instead of the meter; Finish sends free_toggle", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, contractEvent("ready"));
        await engine(page, hudConfig());
        // The session's clock starts at 0:00: read in the same turn as the events, so that a loaded
        // machine cannot let a second pass between them.
        const first = await page.evaluate(
            async ([state, free]) => {
                const fake = (window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } })
                    .__zorvikFake;
                fake.emit("core://event", state);
                fake.emit("core://event", free);
                for (let i = 0; i < 20 && !document.querySelector(".hud-elapsed"); i++) await Promise.resolve();
                return document.querySelector(".hud-elapsed")?.textContent ?? null;
            },
            [{ type: "state", state: "free" }, contractEvent("free")] as const,
        );
        expect(first).toBe("0:00");
        expect(await page.locator(".hud-meter").count()).toBe(0);
        expect(await text(page, ".hud-refs")).toBe("0 refs");
        expect(await text(page, ".hud-chord kbd")).toBe("Ctrl+Alt+Space");
        await engine(page, contractEvent("free_ref"));
        const n = contractEvent("free_ref").n as number;
        expect(await text(page, ".hud-refs")).toBe(n === 1 ? "1 ref" : n + " refs");
        expect(await page.getAttribute(".hud-row", "data-receipt")).toBe("1");
        expect(await text(page, ".hud-confirm")).toContain("ref " + n);
        await shot(page, "hud-free", true);
        // The second click in the same turn is dropped by the latch (a loaded machine could let
        // its second and a half pass between two clicks of the test).
        await page.evaluate(() => {
            const primary = document.querySelector<HTMLElement>("button.hud-primary")!;
            primary.click();
            primary.click();
        });
        expect((await sent(page)).filter((c) => c.type === "free_toggle")).toHaveLength(1);
        // The clock runs on: any later second shows it moving (a loaded machine may skip 0:01).
        await page.waitForFunction(
            () => /^0:(0[1-9]|[1-5]\d)$/.test(document.querySelector(".hud-elapsed")?.textContent ?? ""),
            undefined,
            { timeout: 10000 * SLOW },
        );
    });

    it("an engine that is down turns a click into a receipt", async () => {
        const page = await pages.open("#hud", HUD);
        await failCommand(page, "core_command", "core is not running");
        await page.click("button.hud-start");
        await page.waitForSelector(".hud-fail");
        expect(await text(page, ".hud-fail")).toBe("✗ core is not running");
        expect(await page.getAttribute(".hud-fail", "title")).toBe("core is not running");
        await shot(page, "hud-failed", true);
        const lines = (await calls(page)).filter((c) => c.cmd === "hud_report").map((c) => c.args.line);
        expect(lines).toContain("hud click FAILED: free: start: core is not running");
    });

    it("a warning stands in the label: missing grant, then a pending model", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, contractEvent("permissions", 1));
        expect(await text(page, ".hud-warn")).toBe("! Password field — paste blocked");
        await engine(page, contractEvent("permissions", 2));
        await engine(page, {
            ...contractEvent("models"),
            needs_download: false,
            dictation_available: true,
            pending_dictation: "small.en",
            dictation_options: [
                { id: "base.en", label: "Base (English)", bytes: 1, present: true, active: true },
                { id: "small.en", label: "Small (English)", bytes: 2, present: false, active: false },
            ],
        });
        expect(await text(page, ".hud-warn")).toBe("! Running Base (English), not Small (English)");
        await shot(page, "hud-warning", true);
    });

    it("the hold event opens the mode row; a hidden start control leaves Settings and Cancel", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, hudConfig(["hud.start"]));
        await emit(page, "hud://hold", null);
        expect(await text(page, ".hud-label")).toBe("Choose a mode");
        expect(await page.locator("button.hud-start").count()).toBe(0);
        expect(await page.locator(".hud-actions button").count()).toBe(2);
        await page.click(".hud-mode[data-mode=grab]");
        expect((await calls(page)).some((c) => c.cmd === "capture_start")).toBe(true);
        await shot(page, "hud-modes");
    });

    it("a folded mode row's buttons take no focus and are hidden from assistive technology; opened, they are reached", async () => {
        const page = await pages.open("#hud", HUD);
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("config")); // with the user's palette button
        expect(await page.getAttribute(".hud-modes", "aria-hidden")).toBe("true");
        /** What Tab reaches, round the page from the top: each control by its tooltip. */
        const tabOrder = async () => {
            await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
            const seen: string[] = [];
            for (let i = 0; i < 20; i++) {
                await page.keyboard.press("Tab");
                const title = await page.evaluate(() =>
                    document.activeElement === document.body ? null : document.activeElement?.getAttribute("title"),
                );
                if (title === null || title === undefined || seen.includes(title)) break;
                seen.push(title);
            }
            return seen;
        };
        // The engine's list offers no built-in mode here, and no Start: the user's button is the row.
        const actions = ["Settings", "Cancel (discards the recording)"];
        expect(await tabOrder()).toEqual(actions);
        expect(await axeFindings(page)).toEqual([]);

        await emit(page, "hud://hold", null);
        expect(await page.getAttribute(".hud-modes", "aria-hidden")).toBeNull();
        expect(await tabOrder()).toEqual(["Summarise — S", ...actions]);
        expect(await axeFindings(page)).toEqual([]);
    });

    it("the meter breathes when armed and sweeps when decoding; with reduced motion it stands still, half lit", async () => {
        const moving = await pages.open("#hud", { ...HUD, reducedMotion: "no-preference" });
        const animation = (p: typeof moving) => p.$eval(".hud-meter-lit", (el) => getComputedStyle(el).animationName);
        expect(await animation(moving)).toBe("hud-meter-breathe");
        await engine(moving, { type: "state", state: "processing" });
        expect(await animation(moving)).toBe("hud-meter-sweep");
        const still = await pages.open("#hud", HUD);
        await engine(still, { type: "state", state: "processing" });
        expect(await animation(still)).toBe("none");
        expect(await still.$eval(".hud-meter-lit", (el) => getComputedStyle(el).clipPath)).toBe(
            "inset(0px 50% 0px 0px)",
        );
        expect(await still.$eval(".hud-dot", (el) => getComputedStyle(el).animationName)).toBe("none");
    });

    // Each message the row can hold, as long as it comes, in a plain state and in free mode (where
    // the clock, the count and the toolbar key share the row): every other part of the row stays
    // beside it, and all of it can be read, or as much as its room holds in the few places that
    // cannot hold it whole.
    const LONG_ERROR = "free: nothing is selected in the focused window, so there is nothing to add";
    const PENDING_MODEL = {
        ...contractEvent("models"),
        needs_download: false,
        dictation_available: true,
        pending_dictation: "small.en",
        dictation_options: [
            { id: "base.en", label: "Base (English)", bytes: 1, present: true, active: true },
            { id: "small.en", label: "Small (English)", bytes: 2, present: false, active: false },
        ],
    };
    const permissions = (p: Record<string, unknown>) => ({
        type: "permissions",
        secure_input: false,
        accessibility: "granted",
        post_events: "granted",
        tap: "ok",
        mic: { state: "ok" },
        ...p,
    });
    /**
     * Shows an event's message (none: the one standing) and reads it in the same turn of the page:
     * the label as seen, its tooltip, and the parts of the row a person can see whole, in order.
     */
    const showNow = (page: Page, event: Record<string, unknown> | null, selector: string) =>
        page.evaluate(
            async ([ev, sel, seenSource, partsSource]) => {
                const fake = (window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } })
                    .__zorvikFake;
                const before = document.querySelector(".hud-label")?.textContent;
                if (ev) fake.emit("core://event", ev);
                const drawn = () => {
                    const l = document.querySelector(sel);
                    return l && (!ev || l.textContent !== before) ? l : null;
                };
                for (let i = 0; i < 20 && !drawn(); i++) await Promise.resolve();
                const label = drawn();
                const read = new Function("return " + seenSource)() as (e: Element) => string;
                const parts = new Function("return " + partsSource)() as typeof rowParts;
                return {
                    label: label ? read(label) : "",
                    parts: parts(document.querySelector(".hud-row")!, read),
                    title: label?.getAttribute("title") ?? null,
                };
            },
            [event, selector, seenText.toString(), rowParts.toString()] as const,
        );
    const MESSAGES: [string, Record<string, unknown>, string, string, boolean?][] = [
        // what is fed, the label it should read (the receipt's 44 characters at most), its class,
        // and whether free mode leaves it too little room to be read whole
        [
            "long error",
            { type: "error", message: LONG_ERROR },
            "✗ nothing is selected in the focused window, …",
            "hud-fail",
        ],
        [
            "44 characters",
            { type: "error", message: "translate: " + "word ".repeat(8) + "last" },
            "✗ " + "word ".repeat(8) + "last",
            "hud-fail",
        ],
        [
            "blocked paste",
            { type: "insert_blocked", reason: "secure_input", message: "m" },
            "✗ Password field — nothing was pasted",
            "hud-fail",
        ],
        [
            "silent microphone",
            permissions({ mic: { state: "silent" } }),
            "! Microphone is silent — check the grant",
            "hud-warn",
        ],
        [
            "no microphone",
            permissions({ mic: { state: "unavailable" } }),
            "! No microphone — dictation is off",
            "hud-warn",
        ],
        ["pending model", PENDING_MODEL, "! Running Base (English), not Small (English)", "hud-warn"],
        [
            "pending model as the engine names it",
            {
                ...PENDING_MODEL,
                dictation_options: [
                    { id: "base.en", label: "Standard (fast)", bytes: 1, present: true, active: true },
                    {
                        id: "small.en",
                        label: "Higher accuracy (~3x slower decode, 465 MB)",
                        bytes: 2,
                        present: false,
                        active: false,
                    },
                ],
            },
            "! Running Standard (fast), not Higher accuracy (~3x slower decode, 465 MB)",
            "hud-warn",
            true,
        ],
    ];
    // What the row shows beside each message: a receipt holds the clock's and the count's room
    // for its few seconds, a warning, which can stand all session, holds nobody's.
    const PARTS: Record<string, string[]> = {
        listening: ["dot", "meter", "label", "start", "settings", "cancel"],
        "free hud-fail": ["dot", "label", "chord", "finish", "settings", "cancel"],
        "free hud-warn": ["dot", "label", "clock", "count", "chord", "finish", "settings", "cancel"],
    };

    it.each(["listening", "free"])(
        "in %s every message of the row is shown whole beside the row's other parts, and the count on one line",
        async (state) => {
            const page = await pages.open("#hud", HUD);
            await engine(page, contractEvent("ready"));
            await engine(page, { type: "state", state });
            if (state === "free") {
                await engine(page, { type: "free", active: true });
                const refs = page.locator(".hud-refs");
                expect(await visibleText(page, ".hud-refs")).toBe("0 refs");
                expect(await refs.evaluate((e) => e.getBoundingClientRect().height)).toBeLessThan(
                    await refs.evaluate(
                        (e) =>
                            1.5 * parseFloat(getComputedStyle(e).lineHeight) ||
                            1.5 * 1.2 * parseFloat(getComputedStyle(e).fontSize),
                    ),
                );
            }
            const seen: Record<string, { label: string; parts: string[]; title: string | null }> = {};
            for (const [name, event, , cls] of MESSAGES) {
                // A receipt is fed and read in one turn of the page: it lasts 3.5 s, which a loaded
                // machine can spend between two steps of the test. A warning stays while its cause
                // does (once the last receipt has gone).
                if (cls === "hud-warn") {
                    await engine(page, event);
                    await page.waitForSelector(".hud-label.hud-warn");
                }
                seen[name] = await showNow(page, cls === "hud-warn" ? null : event, ".hud-label." + cls);
                await shot(page, "hud-message-" + state + "-" + name.replace(/ /g, "-"), true);
                // a warning stays until its cause goes; a receipt gives way to the next one
                if (cls === "hud-warn") await engine(page, permissions({}));
                if (event.type === "models") await engine(page, { ...event, pending_dictation: null });
            }
            expect(seen).toEqual(
                Object.fromEntries(
                    MESSAGES.map(([name, , label, cls, crowded]) => [
                        name,
                        {
                            // Too long for its room: the first lines of it, the rest behind an ellipsis.
                            label:
                                state === "free" && crowded
                                    ? expect.toSatisfy(
                                          (l: string) => l.length >= label.length / 2 && label.startsWith(l),
                                      )
                                    : label,
                            parts: PARTS[state === "free" ? "free " + cls : state],
                            title: expect.any(String),
                        },
                    ]),
                ),
            );
            // Only an ellipsis hides the end of a long warning: its tooltip is the whole story.
            for (const [name, , , cls, crowded] of MESSAGES)
                if (state === "free" && crowded && cls === "hud-warn")
                    expect(seen[name].title).toMatch(/^Settings selects .* for dictation, but /);
        },
    );
});
