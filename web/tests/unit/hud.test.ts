// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../../src/bridge";
import { type FakeBridge, makeFakeBridge } from "../../src/fake";
import {
    buttonGlyph,
    HUD_MODES,
    HudModel,
    hudModesFor,
    paletteButtons,
    permissionNotice,
    shortReceipt,
} from "../../src/hud/model";
import { CoreLink } from "../../src/shared/core";
import type { ConfigEvent, PermissionsEvent } from "../../src/shared/engine";
import { contractEvent } from "../contract";

let fake: FakeBridge;
let link: CoreLink;
let hud: HudModel;

const reports = () => fake.calls.filter((c) => c.cmd === "hud_report").map((c) => String(c.args.line));
const ev = (e: Record<string, unknown>) => fake.emit("core://event", e);
const state = (s: string) => ev({ type: "state", state: s });
const tick = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(async () => {
    vi.useFakeTimers();
    fake = makeFakeBridge();
    setBridge(fake);
    link = new CoreLink();
    hud = new HudModel(link);
    link.open();
    hud.open();
    await tick(0);
});

afterEach(() => {
    hud.close();
    link.close();
    setBridge(null);
    vi.useRealTimers();
});

describe("receipts", () => {
    it("a too-short dictation shows nothing, opens the row for 4 s when idle comes within 1 s", async () => {
        state("processing");
        ev({ type: "discarded", reason: "too_short", audio_ms: 120, raw: "" });
        await tick(300);
        state("idle");
        expect(hud.receipt.value).toBeNull();
        expect(hud.rowShown.value).toBe(true);
        await tick(3999);
        expect(hud.rowOpen.value).toBe(true);
        await tick(1);
        expect(hud.rowOpen.value).toBe(false);
    });

    it("the same idle 1.2 s after the discard closes the row", async () => {
        state("processing");
        ev({ type: "discarded", reason: "too_short", audio_ms: 120, raw: "" });
        await tick(1200);
        state("idle");
        expect(hud.rowOpen.value).toBe(false);
    });

    it("a discard after the state is idle shows nothing; while engaged it shows the notice for 3.5 s", async () => {
        ev({ type: "discarded", reason: "no_speech", audio_ms: 900, raw: "" });
        expect(hud.receipt.value).toBeNull();
        state("processing");
        ev({ type: "discarded", reason: "no_speech", audio_ms: 900, raw: "  uh  " });
        expect(hud.receipt.value?.short).toBe("Nothing was heard");
        expect(hud.receipt.value?.detail).toMatch(/dropped: uh$/);
        expect(reports()).toContain("hud receipt: discarded (no_speech)");
        await tick(3499);
        expect(hud.receipt.value).not.toBeNull();
        await tick(1);
        expect(hud.receipt.value).toBeNull();
    });

    it("insert blocked shows in any state", () => {
        ev({ type: "insert_blocked", reason: "post_events_denied", message: "Typing was refused." });
        expect(hud.receipt.value).toEqual({
            short: "Paste blocked — text is on the clipboard",
            detail: "Typing was refused.",
        });
        ev({ type: "insert_blocked", reason: "secure_input", message: "m" });
        expect(hud.receipt.value?.short).toBe("Password field — nothing was pasted");
    });

    it("errors with the heads-up prefixes show while engaged, cut to 44 characters", () => {
        const rest = "x".repeat(60);
        ev({ type: "error", message: "translate: " + rest });
        expect(hud.receipt.value).toBeNull();
        state("listening");
        ev({ type: "error", message: "config: nope" });
        expect(hud.receipt.value).toBeNull();
        ev({ type: "error", message: "translate: " + rest });
        expect(hud.receipt.value).toEqual({ short: "x".repeat(43) + "…", detail: "translate: " + rest });
    });

    it.each([
        ["free: " + "a".repeat(44), "a".repeat(44)],
        ["  usage: short  ", "short"],
        ["free: translate: both", "both"],
        ["translate: free: order", "free: order"],
        ["é".repeat(45), "é".repeat(43) + "…"],
    ])("shortReceipt(%j)", (input, out) => {
        expect(shortReceipt(input)).toBe(out);
    });
});

describe("mode row", () => {
    const hidingConfig = (): ConfigEvent => ({
        type: "config",
        buttons: [],
        controls: HUD_MODES.map((m) => ({
            id: "hud." + m.mode,
            label: m.label,
            surface: "hud",
            mode: m.mode,
            detail: "",
            hidden: true,
        })),
        mode_keys: [],
    });

    it("with every mode hidden and no buttons, nothing opens it", async () => {
        ev(hidingConfig());
        fake.emit("hud://hold", null);
        expect(hud.rowOpen.value).toBe(true);
        expect(hud.rowShown.value).toBe(false);
        state("listening");
        hud.pointerEnter();
        expect(hud.rowShown.value).toBe(false);
    });

    it("a pinned palette without modes shows the row, and leaving the panel keeps it", async () => {
        ev(hidingConfig());
        ev({ type: "palette", open: true, pinned: true });
        expect(hud.palette.value).toBe("pinned");
        expect(hud.rowShown.value).toBe(true);
        expect(reports()).toContain("palette: mode row pinned by the palette chord");
        hud.pointerEnter();
        hud.pointerLeave();
        await tick(5000);
        expect(hud.rowShown.value).toBe(true);
        ev({ type: "palette", open: false, pinned: false });
        expect(hud.rowShown.value).toBe(false);
    });

    it("listening opens it for 5 s; the pointer inside holds it; leaving closes it after 600 ms", async () => {
        hud.pointerEnter(); // idle with the row closed: nothing
        expect(hud.rowOpen.value).toBe(false);
        hud.pointerLeave();
        state("listening");
        expect(hud.rowOpen.value).toBe(true);
        await tick(1000);
        hud.pointerEnter();
        await tick(10000);
        expect(hud.rowOpen.value).toBe(true);
        hud.pointerLeave();
        await tick(599);
        expect(hud.rowOpen.value).toBe(true);
        await tick(1);
        expect(hud.rowOpen.value).toBe(false);
    });

    it("any state but idle closes the palette", () => {
        ev({ type: "palette", open: true, pinned: false });
        expect(hud.palette.value).toBe("open");
        state("listening");
        expect(hud.palette.value).toBe("closed");
    });

    it("hudModesFor follows the engine's control order and skips unknown and hidden modes", () => {
        expect(hudModesFor(null)).toEqual(HUD_MODES);
        const config = contractEvent("config") as unknown as ConfigEvent;
        const picked = hudModesFor({
            type: "config",
            controls: [
                { id: "hud.usage", label: "", surface: "hud", mode: "usage", detail: "", hidden: false },
                { id: "hud.grab", label: "", surface: "hud", mode: "grab", detail: "", hidden: false },
                { id: "hud.meeting", label: "", surface: "hud", mode: "meeting", detail: "", hidden: true },
                { id: "bar.video", label: "", surface: "bar", mode: "video", detail: "", hidden: false },
                { id: "hud.zzz", label: "", surface: "hud", mode: "zzz", detail: "", hidden: false },
                { id: "hud.start", label: "", surface: "hud", mode: "", detail: "", hidden: false },
            ],
        });
        expect(picked.map((m) => m.mode)).toEqual(["usage", "grab"]);
        expect(paletteButtons(config).map((b) => b.id)).toEqual(["summarise"]);
    });
});

describe("clicks and the toggle latch", () => {
    it("a second toggle within 1.5 s is dropped; after it runs again", async () => {
        hud.click("free: start", { engine: { type: "toggle" } }, true);
        hud.click("free: start", { engine: { type: "toggle" } }, true);
        expect(fake.sent().filter((c) => c.type === "toggle")).toHaveLength(1);
        expect(reports()).toContain("hud click: free: start dropped — a toggle is already in flight");
        await tick(1500);
        expect(reports()).toContain("hud latch: no session event answered free: start in 1500ms — reopening");
        hud.click("free: start", { engine: { type: "toggle" } }, true);
        expect(fake.sent().filter((c) => c.type === "toggle")).toHaveLength(2);
    });

    it("the state turning free releases the latch at once", async () => {
        hud.click("free: start", { engine: { type: "toggle" } }, true);
        await tick(300);
        state("free");
        expect(hud.latched.value).toBe(false);
        hud.click("free: finish", { engine: { type: "free_toggle" } }, true);
        expect(fake.sent().at(-1)).toEqual({ type: "free_toggle" });
    });

    it("a failed action becomes a receipt and releases the latch", async () => {
        fake.fail("core_command", "core is not running");
        hud.click("free: start", { engine: { type: "toggle" } }, true);
        await tick(0);
        expect(hud.receipt.value).toEqual({ short: "core is not running", detail: "core is not running" });
        expect(hud.latched.value).toBe(false);
        expect(reports()).toContain("hud click FAILED: free: start: core is not running");
    });

    it("the meeting mode stops a running meeting", () => {
        expect(hud.modeAction("meeting")).toEqual({ engine: { type: "start_meeting" } });
        ev(contractEvent("meeting", 1));
        expect(hud.modeAction("meeting")).toEqual({ engine: { type: "stop_meeting" } });
        ev(contractEvent("meeting", 3));
        expect(hud.modeAction("meeting")).toEqual({ engine: { type: "start_meeting" } });
    });
});

describe("free-mode references", () => {
    it("count and confirm references; a new session and leaving free reset them", async () => {
        state("free");
        ev({ type: "free", active: true, assets_dir: "/a" });
        ev({ type: "free_ref", n: 1, kind: "text", preview: "hello", source: "" });
        expect(hud.refCount.value).toBe(1);
        expect(hud.confirmation.value).toEqual({ n: 1, kind: "text", preview: "hello" });
        await tick(2500);
        expect(hud.confirmation.value).toBeNull();
        ev({ type: "free", active: true, assets_dir: "/a" });
        expect(hud.refCount.value).toBe(0);
        ev({ type: "free_ref", n: 2, kind: "image", preview: "", source: "" });
        state("idle");
        expect(hud.refCount.value).toBe(0);
        expect(hud.confirmation.value).toBeNull();
    });
});

describe("helpers", () => {
    it.each([
        ["sparkles", "Summarise", "sparkles"],
        ["C:\\icons\\a.png", "x", "◈"],
        ["icon.SVG", "x", "◈"],
        ["", "summarise", "S"],
        ["", "", "◈"],
    ])("buttonGlyph(%j, %j)", (icon, label, out) => {
        expect(buttonGlyph(icon, label)).toBe(out);
    });

    it("permissionNotice takes the first rule that applies", () => {
        const base: PermissionsEvent = {
            type: "permissions",
            accessibility: "granted",
            post_events: "granted",
            tap: "live",
            secure_input: false,
            mic: { state: "live", rms: 0.2 },
        };
        expect(permissionNotice(null)).toBeNull();
        expect(permissionNotice(base)).toBeNull();
        expect(permissionNotice(contractEvent("permissions", 1) as unknown as PermissionsEvent)?.short).toBe(
            "Password field — paste blocked",
        );
        expect(permissionNotice({ ...base, tap: "grant_missing" })?.short).toBe("No Accessibility grant");
        expect(permissionNotice({ ...base, post_events: "missing" })?.short).toBe("Cannot paste — grant missing");
        expect(permissionNotice({ ...base, mic: { state: "silent", rms: 0 } })?.short).toBe(
            "Microphone is silent — check the grant",
        );
        expect(
            permissionNotice({ ...base, accessibility: "not_required", mic: { state: "silent", rms: 0 } })?.short,
        ).toBe("Microphone is silent");
        expect(permissionNotice({ ...base, mic: { state: "unavailable", rms: 0 } })?.short).toBe(
            "No microphone — dictation is off",
        );
    });
});
