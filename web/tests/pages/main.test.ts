import { expect, it, describe } from "vitest";
import { contractEvent } from "../contract";
import { emit, engine, failCommand, sent, settle, shot, text, SLOW, usePages } from "./harness";

const pages = usePages();

describe("main window", () => {
    it("before the engine is ready: starting note, disabled free-mode buttons", async () => {
        const page = await pages.open();
        expect(await text(page, "h1")).toBe("Zorvik");
        expect(await text(page, "main.shell > p.note")).toBe("Starting the core…");
        expect(await page.locator("button.handsfree").isDisabled()).toBe(true);
        expect(await text(page, ".pill")).toBe("Idle");
        expect(await text(page, ".muted")).toBe("Hold Ctrl+Super to dictate, double-tap for free mode.");
        await page.click("nav.tabs >> text=Activity");
        expect(await page.locator("section.panel button", { hasText: "Start free mode" }).isDisabled()).toBe(true);
        expect(await page.locator("section.panel button", { hasText: "Reload from disk" }).isDisabled()).toBe(true);
        expect(await text(page, "section.panel p.note")).toBe("Nothing yet. Dictate something.");
        await shot(page, "main-starting");
    });

    it("the header's actions: the free-mode button, then the account panel", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        const order = await page.$$eval("header .header-actions > *", (els) => els.map((e) => e.className));
        expect(order).toEqual(["handsfree", "acct"]);
        const [free, account] = await page.$$eval("header .header-actions > *", (els) =>
            els.map((e) => e.getBoundingClientRect().left),
        );
        expect(free).toBeLessThan(account);
    });

    it("one engine message is one feed row, whichever of its two roads comes first", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await page.click("nav.tabs >> text=Activity");
        // A change of microphone: the engine's log event, and its copy on standard error.
        await engine(page, { type: "log", message: "input: closed USB Headset — nothing is listening" });
        await emit(page, "core://log", "input: closed USB Headset — nothing is listening");
        await emit(page, "core://log", "error: input: the microphone stream stopped");
        await engine(page, { type: "error", message: "input: the microphone stream stopped" });
        await emit(page, "core://log", "record: saved /home/u/a.mp4 (3s)");
        const rows = await page.$$eval("ul.feed li", (li) => li.map((l) => l.className + " " + l.textContent));
        expect(rows.slice(0, 3)).toEqual([
            "feed-app_log record: saved /home/u/a.mp4 (3s)",
            "feed-error input: the microphone stream stopped",
            "feed-log input: closed USB Headset — nothing is listening",
        ]);
        expect(rows.filter((r) => r.includes("input:"))).toHaveLength(2);

        // The engine's chord in its own words shows with this desktop's key name, the same
        // message on both roads still one row.
        await engine(page, { type: "log", message: "free: session started — tap Ctrl+Win for the toolbar" });
        await emit(page, "core://log", "free: session started — tap Ctrl+Win for the toolbar");
        const top = await page.locator("ul.feed li").allInnerTexts();
        expect(top[0]).toBe("free: session started — tap Ctrl+Super for the toolbar");
        expect(top.filter((r) => r.startsWith("free: session started"))).toHaveLength(1);
    });

    it("ready: asks for its state, follows the dictation and shows the feed", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await page.waitForSelector("main.shell > p.note", { state: "detached" });
        const asked = (await sent(page)).map((c) => c.type);
        // the history is asked early so that the Library tab has rows to draw when it is chosen;
        // the teams wait for the settings page's first config
        expect(asked).toEqual(["get_config", "get_dictionary", "get_models", "get_permissions", "get_history"]);
        // the ready line's chord stands in the header until a config arrives
        expect(await text(page, ".muted")).toBe("Hold Ctrl+Alt+Space to dictate, double-tap for free mode.");
        await engine(page, contractEvent("config"));
        await engine(page, { type: "state", state: "listening" });
        expect(await text(page, ".pill")).toBe("Listening");
        expect(await page.getAttribute(".pill", "class")).toContain("pill-listening");
        expect(await page.getAttribute(".hud-meter", "data-meter")).toBe("listening");

        const clipOf = () => page.$eval(".hud-meter-lit", (el) => (el as HTMLElement).style.clipPath);
        await engine(page, { type: "level", level: 0.01 });
        const low = await clipOf();
        await engine(page, { type: "level", level: 0.5 });
        const high = await clipOf();
        expect(low).not.toBe(high);
        const inset = (c: string) => parseFloat(c.replace(/^inset\(0(px)? /, ""));
        expect(inset(high)).toBeLessThan(inset(low));
        expect(await page.locator(".hud-meter-peak").count()).toBe(1);
        await shot(page, "main-listening");

        await engine(page, { type: "state", state: "processing" });
        expect(await page.getAttribute(".hud-meter", "data-meter")).toBe("decoding");
        expect(await text(page, ".pill")).toBe("Transcribing");
        await engine(page, contractEvent("transcript"));
        await engine(page, { type: "state", state: "free" });
        expect(await text(page, "button.handsfree")).toBe("Finish free mode");
        await page.click("button.handsfree");
        await emit(page, "core://log", "engine: a log line");
        await page.click("nav.tabs >> text=Activity");
        const lines = await page.locator("ul.feed li").allInnerTexts();
        expect(lines[0]).toBe("engine: a log line");
        expect(await page.getAttribute("ul.feed li >> nth=0", "class")).toBe("feed-app_log");
        expect(lines.at(-1)).toBe("core ready (0.9.0)");
        expect(lines).toContain("2.4s · 436ms · rules → So the build is green.");
        // the account panel asks again by itself 3 s after opening: on a loaded machine, after the click
        expect((await sent(page)).filter((c) => c.type !== "get_account").at(-1)).toEqual({ type: "toggle" });
        await shot(page, "main-activity");
        await page.click("text=Clear");
        expect(await text(page, "section.panel p.note")).toBe("Nothing yet. Dictate something.");
    });

    it("an engine failure replaces the starting note and keeps the tabs", async () => {
        const page = await pages.open();
        await emit(page, "core://failed", "The core stopped with 3. Its stderr is in /tmp/core.log.");
        expect(await text(page, "main.shell > p.warn")).toBe(
            "The core stopped with 3. Its stderr is in /tmp/core.log.",
        );
        expect(await page.locator("main.shell > p.note").count()).toBe(0);
        await page.click("nav.tabs >> text=Help");
        expect(await page.getAttribute("nav.tabs button.tab-help", "class")).toContain("active");
        await shot(page, "main-failed");
    });

    it("the failure stored before the window opened is shown too", async () => {
        const page = await pages.open("", {
            before: `window.__zorvikPreset = (f) => f.answer("core_failure", () => "core did not start: no such file");`,
        });
        await page.waitForSelector("main.shell > p.warn");
        expect(await text(page, "main.shell > p.warn")).toBe("core did not start: no such file");
    });

    it("an error the engine reported before the window listened is in the feed", async () => {
        const page = await pages.open("", {
            before: `window.__zorvikPreset = (f) => f.answer("core_early_errors", () => [{ type: "error",
                message: 'hotkey "Ctrl+Banana" rejected ("Banana" is not a recognised key in binding "Ctrl+Banana") — falling back to Ctrl+Win' }]);`,
        });
        await engine(page, contractEvent("ready"));
        await page.click("nav.tabs >> text=Activity");
        await page.waitForSelector("ul.feed li.feed-error");
        // shown with this desktop's name for the key the engine calls Win
        expect(await page.locator("ul.feed li.feed-error").allInnerTexts()).toEqual([
            'hotkey "Ctrl+Banana" rejected ("Banana" is not a recognised key in binding "Ctrl+Banana") — falling back to Ctrl+Super',
        ]);
    });

    it("a protocol mismatch is a warning with both numbers", async () => {
        const page = await pages.open();
        await engine(page, { ...contractEvent("ready"), protocol: 3 });
        expect(await text(page, "main.shell > p.warn")).toBe(
            "The core speaks protocol 3; this window speaks 2. Some settings may not apply.",
        );
    });

    it("first run: the readiness panel offers the download and shows progress", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready", 1));
        await engine(page, contractEvent("models"));
        expect(await text(page, ".first-run h2")).toBe("One more step");
        expect(await text(page, ".muted")).toBe("Not ready to dictate yet.");
        expect(await page.locator("button.handsfree").isDisabled()).toBe(true);
        const button = page.locator(".first-run button.primary");
        expect(await button.innerText()).toBe("Download 141 MB");
        await button.click();
        expect(await button.innerText()).toBe("Downloading…");
        expect(await page.locator(".model-fill.model-waiting").count()).toBe(1);
        expect((await sent(page)).at(-1)).toEqual({ type: "download_models" });
        await engine(page, {
            type: "model_progress",
            model: "base.en",
            label: "Base",
            downloaded_bytes: 1,
            total_bytes: 2,
            percent: 40,
        });
        expect(await text(page, ".model-row .model-size")).toBe("40%");
        await shot(page, "main-first-run");
        await engine(page, { type: "error", message: "models: the download of base.en failed: connection reset" });
        await engine(page, contractEvent("models"));
        expect(await button.innerText()).toBe("Download 141 MB");
        expect(await text(page, ".first-run p.warn")).toBe("models: the download of base.en failed: connection reset");
    });

    it("a refused download send shows the shell's text and re-enables the button", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("models"));
        await failCommand(page, "core_command", "core is not running");
        await page.click(".first-run button.primary");
        await page.waitForSelector(".first-run p.warn");
        expect(await text(page, ".first-run p.warn")).toBe("core is not running");
        expect(await page.locator(".first-run button.primary").isEnabled()).toBe(true);
    });

    it("missing keyboard grants: the permission half asks and polls", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("permissions", 1));
        expect(await text(page, ".first-run h2")).toBe("Let Zorvik reach your keyboard");
        expect(await page.locator(".first-run .model-size").allInnerTexts()).toEqual(["not yet", "not yet"]);
        await page.click("text=Open Accessibility settings");
        await page.waitForSelector(".first-run p.warn >> nth=1");
        await page.waitForFunction(
            () =>
                (window as unknown as { __zorvikFake: { sent: () => { type: string }[] } }).__zorvikFake
                    .sent()
                    .some((c) => c.type === "get_permissions"),
            undefined,
            { timeout: 5000 * SLOW },
        );
        await shot(page, "main-permissions");
        await engine(page, contractEvent("permissions", 0));
        expect(await page.locator(".first-run").count()).toBe(0);
    });

    it("the show-tab page event selects a known tab and ignores others", async () => {
        const page = await pages.open();
        await emit(page, "zorvik://show-tab", "history");
        expect(await text(page, "nav.tabs button.active")).toBe("Library");
        await emit(page, "zorvik://show-tab", "account");
        expect(await text(page, "nav.tabs button.active")).toBe("Library");
        // The tray's Settings, after the user left the window on Meetings.
        await page.click("nav.tabs >> text=Meetings");
        expect(await text(page, "nav.tabs button.active")).toBe("Meetings");
        await emit(page, "zorvik://show-tab", "settings");
        expect(await text(page, "nav.tabs button.active")).toBe("Settings");
    });

    it.each([
        ["Settings", "Help"],
        ["Help", "Settings"],
        ["Settings", "Dictionary"],
    ])("a tab chosen from the tab row opens at its top: %s scrolled down, then %s", async (from, to) => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("config"));
        await engine(page, contractEvent("dictionary"));
        await page.click("nav.tabs >> text=" + from);
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await settle(page);
        expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(300);
        // the sticky tab bar is where the user reaches it, at the top of the scrolled page
        await page.click("nav.tabs >> text=" + to);
        await settle(page);
        expect(await text(page, "nav.tabs button.active")).toBe(to);
        expect(await page.evaluate(() => window.scrollY)).toBe(0);
    });

    it("the tray's Settings shows the settings tab from its top, wherever Help was scrolled to", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await engine(page, contractEvent("config"));
        await page.click("nav.tabs >> text=Help");
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await settle(page);
        const helpScroll = await page.evaluate(() => window.scrollY);
        expect(helpScroll).toBeGreaterThan(500);
        await emit(page, "zorvik://show-tab", "settings");
        await page.waitForSelector("#settings-cloud");
        await settle(page);
        expect(await text(page, "nav.tabs button.active")).toBe("Settings");
        expect(await page.evaluate(() => window.scrollY)).toBe(0);
        // the first section's title in sight, below the tab bar
        const first = await page.locator("#settings-cloud-label").boundingBox();
        expect(first!.y).toBeGreaterThan((await page.locator("nav.tabs").boundingBox())!.y);
        expect(first!.y + first!.height).toBeLessThan(900);
    });
});
