import AxeBuilder from "@axe-core/playwright";
import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import { ARTIFACTS, calls, engine, failCommand, sent, settle, shot, SLOW, text, usePages } from "./harness";
import { config, lastSent, openSettings, panel } from "./settings_fixture";

const pages = usePages();
const settingsPage = (over: Record<string, unknown> = {}, opts = {}) => openSettings(pages, over, opts);

describe("settings frame", { timeout: 60000 * SLOW }, () => {
    it("waits for the core with only Updates, then shows five sections without a reload", async () => {
        const page = await pages.open();
        expect(await text(page, ".settings > p.note")).toBe("Waiting for the core…");
        expect(await page.locator(".settings section.panel h3").count()).toBe(1);
        expect(await text(page, ".settings section.panel h3")).toMatch(/^Updates/);
        expect(await text(page, ".settings section.panel p.note")).toBe("Zorvik 0.1.0.");
        await engine(page, config());
        expect(await page.locator(".settings-nav button").allTextContents()).toEqual([
            "Cloud & account",
            "Dictation",
            "Appearance & HUD",
            "Integrations & apps",
            "Advanced",
        ]);
        expect(await page.getAttribute(".settings-nav button >> nth=0", "aria-current")).toBe("true");
        await page.click(".settings-nav >> text=Advanced");
        await page.waitForFunction(() => document.activeElement?.id === "settings-advanced");
    });

    it("a late answer to the first update check does not undo a download the user started", async () => {
        // The first check hangs until the test lets it answer; later ones answer at once.
        const before = `window.__zorvikPreset = (f) => {
            let first = true;
            f.answer("plugin:updater|check", () => {
                if (!first) return { version: "0.2.0" };
                first = false;
                return new Promise((done) => { window.__answerFirstCheck = () => done({ version: "0.2.0" }); });
            });
            f.answer("plugin:updater|download_and_install", () => new Promise(() => {}));
        };`;
        const page = await pages.open("", { before });
        await page.click("button >> text=Check for updates");
        await page.click("button >> text=Install 0.2.0");
        expect(await text(page, ".settings section.panel p.note >> nth=1")).toMatch(/^Downloading/);
        await page.evaluate(() => (window as unknown as { __answerFirstCheck: () => void }).__answerFirstCheck());
        await settle(page);
        expect(await text(page, ".settings section.panel p.note >> nth=1")).toMatch(/^Downloading/);
    });

    it.each(["dark", "light"] as const)(
        "every section is screenshotted and has no serious or critical axe finding (%s)",
        async (theme) => {
            const page = await settingsPage({}, { colorScheme: theme, query: "&theme=" + theme });
            await engine(page, contractEvent("account", 1));
            await engine(page, contractEvent("models"));
            await engine(page, contractEvent("devices"));
            await page.click("summary >> text=Template library");
            for (const id of ["cloud", "dictation", "surfaces", "integrations", "advanced"]) {
                const found = await new AxeBuilder({ page: page as never }).include("#settings-" + id).analyze();
                const bad = found.violations
                    .filter((v) => v.impact === "serious" || v.impact === "critical")
                    .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
                expect(bad, `${theme} ${id}`).toEqual([]);
                {
                    const el = page.locator("#settings-" + id);
                    await el.scrollIntoViewIfNeeded();
                    // The whole section must hold still for two frames: slow when every processor is busy.
                    await el.screenshot({
                        path: `${ARTIFACTS}/settings-${id}-${theme}.png`,
                        animations: "disabled",
                        timeout: 30_000 * SLOW,
                    });
                }
            }
            const header = await new AxeBuilder({ page: page as never }).include("header").analyze();
            expect(header.violations.filter((v) => v.impact === "serious" || v.impact === "critical")).toEqual([]);
        },
        // Five analyses and five screenshots: minutes on a machine whose processors are all busy.
        300000 * SLOW,
    );

    it(
        "the tab key walks the controls in reading order and every control has a name",
        { timeout: 300_000 * SLOW },
        async () => {
            const page = await settingsPage();
            await engine(page, contractEvent("account", 1));
            // Each control the focus lands on is noted by the page itself, so the walk is sixty key
            // presses and one read.
            await page.evaluate(() => {
                const w = window as unknown as { __walk: { top: number; name: string }[] };
                w.__walk = [];
                document.addEventListener("focusin", (e) => {
                    const el = e.target as HTMLElement;
                    const r = el.getBoundingClientRect();
                    w.__walk.push({
                        top: r.top + window.scrollY,
                        name: el.getAttribute("aria-label") ?? el.textContent ?? "",
                    });
                });
            });
            await page.focus(".settings-nav button >> nth=0");
            await page.evaluate(() => ((window as unknown as { __walk: unknown[] }).__walk = []));
            for (let i = 0; i < 60; i++) await page.keyboard.press("Tab");
            const walk = await page.evaluate(
                () => (window as unknown as { __walk: { top: number; name: string }[] }).__walk,
            );
            // Inside the scrolled page the order follows the page top to bottom (bubbles sit on their line).
            expect(walk).toHaveLength(60);
            const tops = walk.map((w) => w.top);
            const backwards = tops.filter((t, i) => i > 0 && t < tops[i - 1] - 40);
            expect(backwards).toEqual([]);
        },
    );
});

describe("cloud & account", { timeout: 60000 * SLOW }, () => {
    it("standing notice and account section follow the account report; config re-asks", async () => {
        const page = await settingsPage();
        const asks = (await sent(page)).filter((c) => c.type === "get_account").length;
        expect(asks).toBeGreaterThanOrEqual(2);
        expect(await text(page, "#settings-cloud section.panel >> nth=0")).toContain("Asking the core…");
        await engine(page, { type: "account", mode: "no_credentials", token_source: "none", email: null });
        expect(await page.locator("p.standing.warn").count()).toBe(1);
        await engine(page, { type: "account", mode: "managed", token_source: "file", email: "red.fox@example.com" });
        expect(await page.locator("p.standing").count()).toBe(0);
        await engine(page, { type: "account", mode: "own_key", token_source: "environment", email: null });
        expect(await page.locator("p.standing").count()).toBe(0);
        expect(await text(page, "#settings-cloud")).toContain("This machine’s token comes from the environment.");
        // Counted around the delivery in one go, so the page's own timed ask cannot fall between.
        const reasked = await page.evaluate((event) => {
            const fake = (
                window as unknown as {
                    __zorvikFake: { sent: () => { type: string }[]; emit: (n: string, p: unknown) => void };
                }
            ).__zorvikFake;
            const asks = () => fake.sent().filter((c) => c.type === "get_account").length;
            const before = asks();
            fake.emit("core://event", event);
            return asks() - before;
        }, config());
        expect(reasked).toBe(2);
    });

    // The account section's own lines in each of its views, hints left out (the sign-in form has
    // its own tests); the address of a signed-in account is the account chip's to show, not this one's.
    const NEEDED = "An account is only needed for the cloud features and for sharing.";
    const MANAGED =
        "Managed. Cloud cleanup, translation and meeting notes run on our inference, with no key for you to obtain.";
    const FROM_ENVIRONMENT =
        "This machine’s token comes from the environment. ZORVIK_CLEANUP_TOKEN is set, so a sign-in on this panel changes nothing that is sent while it is set.";
    const VIEWS: [string, string, string[]][] = [
        ["local", "none", [NEEDED, "Local only. No cloud endpoint is configured, so nothing leaves this machine."]],
        [
            "local_model",
            "file",
            [
                NEEDED,
                "Your own model, on this machine. Cleanup and translation go to the server you configured, so the model runs without the text reaching a network.",
            ],
        ],
        [
            "own_key",
            "file",
            [
                NEEDED,
                "Your own key. ZORVIK_PROVIDER_KEY is set, so cloud cleanup, translation and meeting notes run against your own provider.",
            ],
        ],
        [
            "no_credentials",
            "none",
            [
                NEEDED,
                "An endpoint is configured with neither a key nor a token, so cloud requests are refused. Setting ZORVIK_PROVIDER_KEY uses your own provider; signing in below stores the token this endpoint is missing. Dictation is unaffected either way.",
            ],
        ],
        ["managed", "file", [NEEDED, MANAGED]],
        ["managed", "environment", [NEEDED, MANAGED, FROM_ENVIRONMENT]],
    ];
    it("the account section shows its lines in each view, and never the account's address", async () => {
        const page = await settingsPage();
        const seen: Record<string, string[]> = {};
        for (const [mode, source] of VIEWS) {
            await engine(page, { type: "account", mode, token_source: source, email: "red.fox@example.com" });
            seen[mode + " " + source] = await page
                .locator("#settings-cloud section.panel")
                .first()
                .evaluate((section) =>
                    Array.from(section.querySelectorAll(":scope > p")).map((p) => {
                        const copy = p.cloneNode(true) as Element;
                        copy.querySelectorAll(".hint").forEach((h) => h.remove());
                        return (copy.textContent ?? "").replace(/\s+/g, " ").trim();
                    }),
                );
            expect(await text(page, "#settings-cloud section.panel >> nth=0")).not.toContain("red.fox");
        }
        expect(seen).toEqual(Object.fromEntries(VIEWS.map(([mode, source, lines]) => [mode + " " + source, lines])));
    });

    it("signs in by code: plausible address, refusal kept on its step, rate limit, mail warning, success", async () => {
        const page = await settingsPage();
        await engine(page, contractEvent("account", 1));
        await page.click("text=Sign in to share");
        const send = page.locator("button", { hasText: "Send me a code" });
        const field = page.getByLabel("Email address");
        for (const [typed, enabled] of [
            ["a@", false],
            ["a@b", true],
            ["a @b.c", false],
        ] as const) {
            await field.fill(typed);
            expect(await send.isEnabled(), typed).toBe(enabled);
        }
        await field.fill("ann@example");
        await send.click();
        expect(await lastSent(page)).toEqual({ type: "sign_in_start", email: "ann@example" });
        expect(await text(page, ".signin button.primary")).toBe("Sending…");
        await engine(page, contractEvent("sign_in_started", 3));
        expect(await text(page, ".signin p.warn")).toBe("that address cannot sign in");
        expect(await field.inputValue()).toBe("ann@example");
        await engine(page, contractEvent("sign_in_started", 2));
        expect(await text(page, ".signin p.warn")).toMatch(
            /^Too many codes have gone to that address\. There will be room for another after \d\d:\d\d( [AP]M)?\.$/,
        );
        await field.fill("ann@example.com");
        await send.click();
        await engine(page, contractEvent("sign_in_started", 1));
        expect(await text(page, ".signin p.warn")).toContain("The code was created but not emailed");
        const code = page.getByLabel("Code");
        const signIn = page.locator(".signin button", { hasText: /^Sign in$/ });
        await code.fill("12345");
        expect(await signIn.isEnabled()).toBe(false);
        await code.fill(" 12345");
        expect(await signIn.isEnabled()).toBe(false);
        await code.fill("1234567");
        expect(await code.inputValue()).toBe("123456");
        await signIn.click();
        expect(await lastSent(page)).toEqual({ type: "sign_in_verify", email: "ann@example.com", code: "123456" });
        await engine(page, contractEvent("sign_in_verified", 1));
        expect(await text(page, ".signin p.warn")).toBe("detail of bad_code");
        expect(await code.inputValue()).toBe("123456");
        await signIn.click();
        await engine(page, contractEvent("sign_in_verified", 0));
        expect(await text(page, ".signin p.note")).toBe("Signed in on this machine.");
        await shot(page, "settings-signed-in");
    });

    it("a core that does not take the request says so and keeps the address", async () => {
        const page = await settingsPage();
        await engine(page, contractEvent("account", 1));
        await page.click("text=Sign in to share");
        await page.getByLabel("Email address").fill("ann@example.com");
        await failCommand(page, "core_command", "core is not running");
        await page.click("text=Send me a code");
        expect(await text(page, ".signin p.warn")).toBe("The core did not take that — is Zorvik still running?");
        expect(await page.getByLabel("Email address").inputValue()).toBe("ann@example.com");
    });

    it("replacing a signed-in token arms, disarms on Escape, and forgets the token", async () => {
        const page = await settingsPage();
        await engine(page, contractEvent("account", 0));
        await page.click("text=Sign in on a different account");
        await page.keyboard.press("Escape");
        await page.click("text=Sign in on a different account");
        await page.click("text=Yes, forget this machine’s token");
        expect(await lastSent(page)).toEqual({ type: "set_config", cleanup_token: "" });
        await page.getByLabel("Email address").waitFor();
    });

    it("cleanup: each route saves the fields of the route; a bad timeout blocks; a refusal keeps the typing", async () => {
        const page = await settingsPage({ cleanup_endpoint: "", local_model_url: "", local_model_name: "" });
        const cleanup = panel(page, "Cleanup");
        await cleanup.getByLabel("Zorvik runs it").check();
        await cleanup.getByLabel("Timeout (ms)").fill("199");
        expect(await text(page, "#settings-cloud")).toContain("Timeout must be a whole number of at least 200 ms.");
        expect(await cleanup.locator("button", { hasText: "Save" }).isEnabled()).toBe(false);
        await cleanup.getByLabel("Timeout (ms)").fill("2500");
        await cleanup.getByLabel("Token", { exact: true }).fill("tok en");
        await cleanup.locator("button", { hasText: "Save" }).click();
        expect(await lastSent(page)).toEqual({
            type: "set_config",
            cleanup_endpoint: "https://api.example.com/v1",
            local_model_url: "",
            local_model_name: "",
            cleanup_token: "tok en",
            cleanup_timeout_ms: 2500,
            cleanup_escalation: "auto",
            translate_language: "German",
        });
        await engine(page, { type: "error", message: "config: cleanup_timeout_ms 2500 is out of range" });
        expect(await cleanup.getByLabel("Timeout (ms)").inputValue()).toBe("2500");
        await cleanup.getByLabel("On this machine").check();
        await cleanup.getByLabel("Local model server").fill("http://127.0.0.1:11434/v1");
        expect(await text(page, "#settings-cloud")).toContain("A server with no model name cannot be called");
        await cleanup.getByLabel("Local model name").fill("qwen3:8b");
        await cleanup.locator("button", { hasText: "Save" }).click();
        expect(await lastSent(page)).toMatchObject({
            cleanup_endpoint: "",
            local_model_url: "http://127.0.0.1:11434/v1",
            local_model_name: "qwen3:8b",
        });
        await cleanup.getByLabel("Nowhere — rules only").check();
        expect(await cleanup.getByLabel("Every time").count()).toBe(0);
        await cleanup.locator("button", { hasText: "Save" }).click();
        expect(await lastSent(page)).toMatchObject({
            cleanup_endpoint: "",
            local_model_url: "",
            local_model_name: "",
            cleanup_escalation: "auto",
        });
        // a fresh config resets the panel from the engine's values
        await engine(page, config({ cleanup_timeout_ms: 4000 }));
        expect(await cleanup.getByLabel("Timeout (ms)").inputValue()).toBe("4000");
    });
});

describe("dictation", { timeout: 60000 * SLOW }, () => {
    it("records a chord pressed in the page and saves it; a refusal keeps the save button", async () => {
        const page = await settingsPage({ hotkey: "Ctrl+Alt+Space" });
        const hotkey = panel(page, "Hotkey");
        expect(await text(page, "#settings-dictation")).toContain("ZORVIK_HOTKEY is set in your environment");
        // The fake engine answers capture as the real one does: each key pressed in the page.
        await page.evaluate(() => {
            const fake = (
                window as unknown as { __zorvikFake: { onCore: unknown; emit: (n: string, p: unknown) => void } }
            ).__zorvikFake;
            const held: string[] = [];
            let on = false;
            const order = ["Control", "Alt", "Shift", "Meta"];
            const names: Record<string, string> = { Control: "Ctrl", Alt: "Alt", Shift: "Shift", Meta: "Win" };
            fake.onCore = (c: { type: string; enable?: boolean }) => {
                if (c.type === "capture_binding") on = c.enable === true;
            };
            window.addEventListener("keydown", (e) => {
                if (!on) return;
                if (order.includes(e.key)) {
                    if (!held.includes(e.key)) held.push(e.key);
                    const mods = order.filter((m) => held.includes(m)).map((m) => names[m]);
                    fake.emit("core://event", { type: "binding_capture", chord: mods.join("+"), complete: false });
                    return;
                }
                const mods = order.filter((m) => held.includes(m)).map((m) => names[m]);
                const chord = [...mods, e.key.length === 1 ? e.key.toUpperCase() : e.key].join("+");
                on = false;
                fake.emit("core://event", { type: "binding_capture", chord, complete: true });
            });
        });
        await hotkey.locator("button", { hasText: /^Record$/ }).click();
        expect(await lastSent(page)).toEqual({ type: "capture_binding", enable: true });
        expect(await text(page, "kbd.chord-live")).toBe("press a chord…");
        await page.keyboard.down("Control");
        await page.keyboard.down("Shift");
        await settle(page);
        expect(await text(page, "kbd.chord-live")).toBe("Ctrl+Shift");
        await page.keyboard.press("K");
        await page.keyboard.up("Shift");
        await page.keyboard.up("Control");
        await settle(page);
        expect(await hotkey.locator("kbd.chord").textContent()).toBe("Ctrl+Shift+K");
        await hotkey.locator("button", { hasText: "Save Ctrl+Shift+K" }).click();
        expect(await lastSent(page)).toEqual({ type: "set_binding", chord: "Ctrl+Shift+K", target: "dictation" });
        await engine(page, { type: "error", message: "hotkey: Ctrl+Shift+K is taken by the menu key" });
        expect(await hotkey.locator("button", { hasText: "Save Ctrl+Shift+K" }).count()).toBe(1);
        // The refusal stands under the chord that caused it, not in the other chord's panel.
        expect(await hotkey.locator("p.chord-refusal").allTextContents()).toEqual([
            "hotkey: Ctrl+Shift+K is taken by the menu key",
        ]);
        expect(await panel(page, "Menu key").locator("p.chord-refusal").count()).toBe(0);
        const below = await page.evaluate(() => {
            const row = document.querySelector("#settings-dictation .chord")!.closest(".row")!.getBoundingClientRect();
            const warn = document.querySelector(".chord-refusal")!.getBoundingClientRect();
            return warn.top - row.bottom;
        });
        expect(below).toBeGreaterThanOrEqual(0);
        expect(below).toBeLessThan(24);
        // A refusal that is not an answer to a save of this panel is not shown here.
        await hotkey.locator("button", { hasText: "Save Ctrl+Shift+K" }).click();
        await engine(page, config({ hotkey: "Ctrl+Shift+K" }));
        expect(await hotkey.locator("button", { hasText: "Save" }).count()).toBe(0);
        expect(await hotkey.locator("p.chord-refusal").count()).toBe(0);
        await engine(page, { type: "error", message: "hotkey: the listener thread is gone — restart to rebind" });
        expect(await hotkey.locator("p.chord-refusal").count()).toBe(0);
    });

    it("warns of a chord the desktop keeps while capture runs; Cancel keeps the partial chord", async () => {
        const page = await settingsPage();
        const menu = panel(page, "Menu key");
        await menu.locator("button", { hasText: /^Record$/ }).click();
        await engine(page, { type: "binding_capture", chord: "Win+V", complete: false });
        expect(await menu.locator("p.warn").first().textContent()).toBe(
            "Linux desktops commonly use Super+V for the notification list. Zorvik never swallows keystrokes, so binding this would fire both every time.",
        );
        await menu.locator("button", { hasText: "Cancel" }).click();
        expect(await lastSent(page)).toEqual({ type: "capture_binding", enable: false });
        expect(await menu.locator("button", { hasText: "Record again" }).count()).toBe(1);
        await menu.locator("button", { hasText: "Save Super+V" }).click();
        expect(await lastSent(page)).toEqual({ type: "set_binding", chord: "Win+V", target: "palette" });
    });

    it("the menu key's hint reads its cross, as copied and as read aloud", async () => {
        const page = await settingsPage();
        const menu = panel(page, "Menu key");
        await menu.locator(".hint-trigger").click();
        const hint = menu.locator(".hint-panel");
        const sentence = await hint
            .locator(".hint-p")
            .first()
            .evaluate((p) => {
                const selection = getSelection()!;
                selection.selectAllChildren(p);
                const copied = selection.toString().replace(/\s+/g, " ").trim();
                selection.removeAllRanges();
                return copied;
            });
        expect(sentence).toBe(
            "Grab the screen, start a recording or add a dictionary word. Hold it to peek, double-tap to keep the menu open, then a single tap (or its ✕) dismisses it — the same gestures as the hotkey above, minus the audio.",
        );
        expect((await hint.ariaSnapshot()).replace(/\s+/g, " ")).toContain(
            "then a single tap (or its ✕) dismisses it — the same gestures",
        );
    });

    it("mode keys send every mode's letter and list the engine's refusal", async () => {
        const page = await settingsPage();
        const keys = panel(page, "Mode shortcuts");
        await keys.getByLabel("Screenshot key").fill("q");
        expect(await lastSent(page)).toEqual({ type: "set_config", mode_keys: { grab: "Q", meeting: "N" } });
        expect(await keys.getByLabel("Screenshot key").inputValue()).toBe("Q");
        await keys.getByLabel("Meeting key").fill("");
        expect(await lastSent(page)).toEqual({ type: "set_config", mode_keys: { grab: "Q", meeting: "" } });
        await engine(page, { type: "error", message: "config: mode key Q is used twice" });
        expect(await keys.locator("p.warn").allTextContents()).toEqual(["mode key Q is used twice"]);
        await engine(page, config());
        expect(await keys.locator("p.warn").count()).toBe(0);
        expect(await keys.getByLabel("Screenshot key").inputValue()).toBe("S");
    });

    it("speech model switches with progress; microphone lists devices and the missing one", async () => {
        const page = await settingsPage({ input_device: "Old Mic" });
        await engine(page, contractEvent("models"));
        await engine(page, contractEvent("devices"));
        const model = panel(page, "Speech model");
        expect(await model.locator(".note").allTextContents()).toContain(
            "Not downloaded yet — choosing it fetches 465 MB once.",
        );
        await model.getByLabel(/Small \(English\)/).check();
        expect(await lastSent(page)).toEqual({ type: "set_config", dictation_model: "small.en" });
        await engine(page, { type: "model_progress", model: "small.en", percent: 30 });
        expect(await text(page, "#settings-dictation")).toContain("Switching… downloading, 30%.");
        await engine(page, contractEvent("models"));
        expect(await text(page, "#settings-dictation")).not.toContain("Switching…");
        const mic = panel(page, "Microphone");
        expect(await mic.locator("option").allTextContents()).toEqual([
            "System default",
            "Built-in Microphone",
            "USB Headset",
            "Old Mic (not connected)",
        ]);
        expect(await text(page, "#settings-dictation")).toContain(
            "Capturing on USB Headset — the saved device is not connected, so the default is standing in.",
        );
        await mic.getByLabel("Input device").selectOption("USB Headset");
        expect(await lastSent(page)).toEqual({ type: "set_config", input_device: "USB Headset" });
    });
});

describe("appearance & HUD", { timeout: 60000 * SLOW }, () => {
    it("startup, placement and theme go through the desktop commands; failures show their text", async () => {
        const page = await settingsPage();
        const startup = panel(page, "Startup");
        await startup.getByLabel("Start Zorvik when I sign in to the desktop").check();
        expect((await calls(page)).filter((c) => c.cmd === "set_autostart").at(-1)?.args).toEqual({ enabled: true });
        await failCommand(page, "set_autostart", "the autostart folder is read-only");
        await startup.getByLabel("Start Zorvik when I sign in to the desktop").click();
        expect(await text(page, "#settings-surfaces")).toContain(
            "Could not change the startup entry: the autostart folder is read-only",
        );
        const hud = panel(page, "HUD");
        await hud.getByLabel(/^Top centre/).check();
        await hud.getByLabel(/^Left edge/).check();
        await page.waitForFunction(
            () => (document.querySelector('input[name="menubar-position"][value="left"]') as HTMLInputElement)?.checked,
        );
        const writes = (await calls(page)).filter((c) => c.cmd === "set_ui_prefs").map((c) => c.args.prefs);
        expect(writes.at(-1)).toMatchObject({ hud_position: "top-center", menubar_position: "left" });
        await failCommand(page, "set_ui_prefs", "disk full");
        await page.getByLabel(/^Light/).check();
        expect(await text(page, "#settings-surfaces")).toContain(
            "The theme changed, but it could not be saved, so it will go back on the next start: disk full",
        );
        expect(await page.getAttribute("html", "data-theme")).toBe("instrument-light");
    });

    it("built-in buttons send the whole hidden list", async () => {
        const page = await settingsPage();
        const buttons = panel(page, "Buttons");
        // Each box springs back until the engine's config says otherwise: clicks, not checks.
        await buttons.getByLabel(/^Meeting/).click();
        expect(await lastSent(page)).toEqual({ type: "set_config", hidden_buttons: ["bar.grab"] });
        await buttons
            .getByLabel(/^Screenshot/)
            .first()
            .click();
        expect(await lastSent(page)).toEqual({
            type: "set_config",
            hidden_buttons: ["hud.grab", "hud.meeting", "bar.grab"],
        });
    });

    it("a button with a chain is built, saved whole, refused with its text and kept", async () => {
        const page = await settingsPage({ buttons: [] });
        const editor = panel(page, "Custom buttons");
        await editor.locator("button", { hasText: "Add button" }).click();
        const row = editor.locator("fieldset.integration").first();
        await row.getByLabel("Id").fill("shot-de");
        await row.getByLabel("Label").fill("Screenshot to German");
        await row.getByLabel("Palette (hold the hotkey)").check();
        await row.getByLabel("What it does").selectOption("chain");
        expect(await row.textContent()).toContain("No steps yet — a chain needs at least one.");
        expect(await editor.locator("button", { hasText: "Save buttons" }).isEnabled()).toBe(false);
        await row.locator("button", { hasText: "Add step" }).click();
        expect(await row.getByLabel("Start from").inputValue()).toBe("image");
        await row.locator("button", { hasText: "Add step" }).click();
        await row.getByLabel(/^Into/).fill(" German ");
        await row.getByLabel("With the result").selectOption("clipboard");
        await editor.locator("button", { hasText: "Save buttons" }).click();
        const expected = {
            type: "set_config",
            buttons: [
                {
                    id: "shot-de",
                    label: "Screenshot to German",
                    where: ["toolbar", "palette"],
                    kind: "chain",
                    input: "image",
                    stdout: "clipboard",
                    steps: [
                        {
                            kind: "ocr",
                            language: "",
                            prompt: "",
                            integration: "",
                            command: "",
                            args: [],
                            timeout_ms: 0,
                        },
                        {
                            kind: "translate",
                            language: "German",
                            prompt: "",
                            integration: "",
                            command: "",
                            args: [],
                            timeout_ms: 0,
                        },
                    ],
                },
            ],
        };
        expect(await lastSent(page)).toEqual(expected);
        await engine(page, { type: "error", message: "config: button shot-de: key Q is used by a mode" });
        expect(await editor.locator("p.save-error").allTextContents()).toEqual([
            "config: button shot-de: key Q is used by a mode — nothing was saved.",
        ]);
        expect(await row.getByLabel("Label").inputValue()).toBe("Screenshot to German");
        // another change's config keeps the edits and says so
        await engine(page, config({ buttons: [] }));
        expect(await text(page, ".stale-notice")).toContain("Your unsaved changes are kept");
        expect(await row.getByLabel("Id").inputValue()).toBe("shot-de");
        await shot(page, "settings-button-chain");
    });

    it("a template is added and saved at once; test and consent show their states", async () => {
        const page = await settingsPage();
        const editor = panel(page, "Custom buttons");
        await editor.locator("summary").click();
        const card = editor.locator(".template-card", { hasText: "Translate selection to English" });
        await card.locator("button").click();
        const cmd = await lastSent(page);
        expect((cmd?.buttons as unknown[]).at(-1)).toEqual({
            id: "translate-to-english",
            label: "Translate selection to English",
            icon: "EN",
            where: ["palette", "toolbar"],
            kind: "chain",
            input: "selection",
            stdout: "insert",
            steps: [
                {
                    kind: "translate",
                    language: "English",
                    prompt: "",
                    integration: "",
                    command: "",
                    args: [],
                    timeout_ms: 0,
                },
            ],
        });
        expect(await card.locator("button").textContent()).toBe("Added");
        expect(
            await editor.locator(".template-card", { hasText: "Proofread selection" }).locator("p.warn").textContent(),
        ).toBe("Your own key or a local model");
        await page.click("text=Request a template");
        const open = (await calls(page)).filter((c) => c.cmd === "plugin:opener|open_url").at(-1);
        expect(String(open?.args.url)).toMatch(/^mailto:.*\?subject=Zorvik%20button%20template%20request&body=/);
        // the saved summarise button tests; a consent asks and approves
        const saved = editor.locator("fieldset.integration", { hasText: "Summarise" }).first();
        await saved.locator("button", { hasText: "Test" }).click();
        expect(await lastSent(page)).toEqual({ type: "custom_action", id: "summarise" });
        expect(await saved.locator("button", { hasText: "Running…" }).count()).toBe(1);
        await engine(page, contractEvent("action_run", 1));
        expect(await saved.locator("p.warn").last().textContent()).toBe("Failed — exit status 2");
        await engine(page, { type: "action_consent", id: "summarise", command: "wc -w" });
        await saved.locator("button", { hasText: "Approve & run" }).click();
        expect(await lastSent(page)).toEqual({ type: "approve_action", id: "summarise" });
    });
});

describe("integrations & apps", { timeout: 60000 * SLOW }, () => {
    it("sounds and disabled apps send their one field", async () => {
        const page = await settingsPage();
        await page.getByLabel("Play a sound when recording starts and stops").click();
        expect(await lastSent(page)).toEqual({ type: "set_config", sounds: false });
        const field = page.getByLabel("App to disable");
        await field.fill("KeePassXC.EXE");
        await field.press("Enter");
        expect(await lastSent(page)).toEqual({ type: "set_config", sounds: false });
        expect(await field.inputValue()).toBe("");
        await field.fill("  slack.exe ");
        await page.click("#settings-integrations button:text-is('Add')");
        expect(await lastSent(page)).toEqual({
            type: "set_config",
            disabled_apps: ["keepassxc", "1password", "slack.exe"],
        });
        await page.getByLabel("Remove 1password").click();
        expect(await lastSent(page)).toEqual({ type: "set_config", disabled_apps: ["keepassxc"] });
    });

    it("an integration is saved with its typed secret, refused with its text and kept; a test answers", async () => {
        const page = await settingsPage();
        const editor = panel(page, "Integrations");
        const notion = editor.locator("fieldset.integration").first();
        await notion.locator("button", { hasText: "Test" }).click();
        expect(await lastSent(page)).toEqual({ type: "test_integration", name: "notion" });
        await engine(page, contractEvent("integration_test", 1));
        expect(await notion.locator("p.warn").textContent()).toBe("No answer: connection refused");
        await editor.locator("button", { hasText: "Add integration" }).click();
        const row = editor.locator("fieldset.integration").nth(1);
        expect(await editor.locator("button", { hasText: "Save integrations" }).isEnabled()).toBe(false);
        await row.getByLabel("Name").fill(" slack ");
        await row.getByLabel("URL").fill("ftp://hooks.example.com/s");
        await row.getByLabel("Secret").fill(" s3cret ");
        await row.getByLabel("Notes").uncheck();
        await row.getByLabel("Notes").check();
        await editor.locator("button", { hasText: "Save integrations" }).click();
        expect(await lastSent(page)).toEqual({
            type: "set_config",
            integrations: [
                {
                    name: "notion",
                    url: "https://hooks.example.com/n",
                    auth: "hmac",
                    events: ["note", "capture"],
                    trigger: "auto",
                },
                {
                    name: "slack",
                    url: "ftp://hooks.example.com/s",
                    secret: " s3cret ",
                    auth: "hmac",
                    events: ["capture", "translation", "note"],
                    trigger: "auto",
                },
            ],
        });
        await engine(page, { type: "error", message: "config: integration slack: the URL must start with http" });
        expect(await editor.locator("p.save-error").textContent()).toBe(
            "config: integration slack: the URL must start with http — nothing was saved.",
        );
        expect(await row.getByLabel("Secret").inputValue()).toBe(" s3cret ");
        expect(await row.getByLabel("URL").inputValue()).toBe("ftp://hooks.example.com/s");
    });
});

describe("account chip", { timeout: 60000 * SLOW }, () => {
    it("signs in from the header, picks a team, manages the account and signs out", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await engine(page, config());
        await engine(page, contractEvent("account", 1));
        expect(await text(page, ".acct-signin")).toBe("Sign in");
        await page.click("nav.tabs >> text=Dictionary");
        await page.click(".acct-signin");
        await page.waitForFunction(() => document.activeElement?.id === "settings-cloud");
        await engine(page, { type: "account", mode: "managed", token_source: "file", email: "red.fox@example.com" });
        expect(await lastSent(page)).toEqual({ type: "get_teams" });
        await engine(page, contractEvent("teams", 0));
        expect(await page.getAttribute(".acct-button", "aria-label")).toBe("Account — acting as Personal");
        expect(await text(page, ".acct-mark")).toBe("RF");
        await page.click(".acct-button");
        expect(await page.getAttribute(".acct-button", "aria-expanded")).toBe("true");
        await page.click(".acct-item:text-is('Design')");
        expect(await page.getAttribute(".acct-button", "aria-label")).toBe("Account — acting as Design");
        await page.waitForFunction(() => document.activeElement?.classList.contains("acct-button"));
        await page.click(".acct-button");
        await shot(page, "account-menu");
        await page.keyboard.press("Escape");
        expect(await page.locator(".acct-menu").count()).toBe(0);
        await page.click(".acct-button");
        await page.click(".acct-item:text-is('Sign out')");
        expect(await text(page, ".acct-armed")).toContain("Everything local carries on.");
        await page.click(".acct-item:text-is('Yes, sign this machine out')");
        expect(await lastSent(page)).toEqual({ type: "set_config", cleanup_token: "" });
    });

    it("a settings pointer in the activity feed lands on its section", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        await engine(page, config());
        await engine(page, contractEvent("action_consent"));
        await page.click("nav.tabs >> text=Activity");
        await page.locator(".feed").getByRole("button", { name: "Settings → Custom buttons" }).click();
        await page.waitForFunction(() => document.activeElement?.id === "settings-surfaces");
    });
});
