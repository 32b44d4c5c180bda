import { describe, expect, it } from "vitest";
import { describeEvent } from "../../src/main/describe";
import { formatModelSize, modelCase, permissionVerdict } from "../../src/main/ReadinessPanel";
import type { ModelsEvent, PermissionsEvent } from "../../src/shared/engine";
import { contractEvent, contractEvents, eventKindsInContract } from "../contract";

describe("describeEvent", () => {
    it.each([
        [
            { type: "transcript", audio_ms: 1234, timings: { total_ms: 870 }, route: "rules", text: "hi" },
            "1.2s · 870ms · rules → hi",
        ],
        [{ type: "discarded", reason: "no_speech", raw: "" }, "discarded (no speech)"],
        [{ type: "discarded", reason: "disabled_app", raw: "hey" }, "discarded (disabled app): hey"],
        [{ type: "note", audio_secs: 12.34, chunks: 2, text: "n" }, "note · 12.3s, 2 chunks → n"],
        [{ type: "free", active: true, assets_dir: "/a" }, "free · session started → /a"],
        [{ type: "free", active: false, assets_dir: "/a" }, "free · session ended (/a)"],
        [{ type: "free_ref", n: 2, kind: "text", preview: "p", source: "code" }, "free · ref 2 (text) from code → p"],
        [{ type: "free_ref", n: 3, kind: "image", preview: "", source: "" }, "free · ref 3 (image)"],
        [{ type: "translation", language: "German", text: "Hallo" }, "translated to German → Hallo"],
        [
            { type: "usage", status: "ready", email: null, stale: true, meters: [] },
            "claude usage (cached) · no windows reported",
        ],
        [{ type: "usage", status: "loading", email: "a@b" }, "claude usage for a@b · reading…"],
        [{ type: "usage", status: "failed", error: null }, "claude usage · unavailable"],
        [
            {
                type: "usage",
                status: "ready",
                stale: false,
                meters: [
                    { label: "weekly", percent: 42.5 },
                    { label: "5h", percent: 7 },
                ],
            },
            "claude usage · weekly 43%, 5h 7%",
        ],
        [{ type: "ready", version: "1.0", models_ready: false }, "core ready (1.0) — no speech model"],
        [{ type: "models", needs_download: false }, "models: all present"],
        [{ type: "deleted", what: "notes", count: 3, failed: 1 }, "deleted 3 notes (1 refused)"],
        [{ type: "deleted", what: "history", count: 4, failed: 0 }, "deleted 4 history entries"],
        [{ type: "deleted", what: "note", count: 1, path: "/n.md" }, "deleted note /n.md"],
        [
            { type: "delivery", integration: "n", event: "note", subject: "s", outcome: "failed", detail: "500" },
            "integration n · note s failed — 500",
        ],
        [{ type: "integration_test", name: "n", status: 0, body: "" }, "integration n · test got no answer — "],
        [{ type: "integration_test", name: "n", status: 200, body: "" }, "integration n · test answered HTTP 200"],
        [{ type: "action_run", id: "b", outcome: "ok", detail: "" }, "button b · ok"],
        [
            { type: "action_consent", id: "b", command: "wc -w" },
            "button b · first run needs approval to execute `wc -w` — Settings → Custom buttons",
        ],
        [{ type: "error", message: "dictionary: bad" }, "dictionary: bad"],
        // the engine's chords, as the pages name the keys; the rest of the words untouched
        [{ type: "log", message: "free: tap Ctrl+Win for the toolbar" }, "free: tap Ctrl+Super for the toolbar"],
        [
            { type: "error", message: "hotkey: Ctrl+Win+V and win+shift taken; Win alone, Windows, C++ and 2+2 stay" },
            "hotkey: Ctrl+Super+V and Super+shift taken; Win alone, Windows, C++ and 2+2 stay",
        ],
        [
            { type: "app_log", message: "chord (Ctrl+Win), palette Ctrl+Alt+P" },
            "chord (Ctrl+Super), palette Ctrl+Alt+P",
        ],
        [{ type: "app_log", message: "shell" }, "shell"],
        [{ type: "exiting" }, "core exited"],
        [{ type: "exported", entries: 2, notes: 1, path: "/e.md" }, "exported 2 entries and 1 notes → /e.md"],
        [{ type: "screen_capture", quick: true }, "screen grab (quick save)"],
        [{ type: "screen_capture", quick: false }, "screen grab → annotate"],
        [{ type: "video_capture" }, "screen recording toggled"],
        [{ type: "mode", mode: "dictionary" }, "dictionary — nothing selected, opening the quick-add popup"],
        [{ type: "mode", mode: "video" }, "mode video — designed but not built yet"],
        [{ type: "pick_done" }, "element picked"],
        [{ type: "pick_cancelled" }, "element pick cancelled"],
        [{ type: "sign_in_started" }, "sign_in_started"],
    ])("%j", (event, line) => expect(describeEvent(event)).toBe(line));

    it("every golden line of every kind gives a line without 'undefined'", () => {
        for (const kind of eventKindsInContract()) {
            for (const e of contractEvents(kind)) expect(describeEvent(e as never)).not.toMatch(/undefined|\[object/);
        }
    });
});

describe("readiness helpers", () => {
    it.each([
        [1048576, "1 MB"],
        [1048575, "1024 KB"],
        [1572864, "2 MB"],
        [100900000, "96 MB"],
        [512, "1 KB"],
    ])("formatModelSize(%d)", (b, out) => expect(formatModelSize(b)).toBe(out));

    it("cases of the model half", () => {
        const first = contractEvent("models") as unknown as ModelsEvent;
        expect(modelCase(null)).toBe("none");
        expect(modelCase(first)).toBe("first-run");
        const allThere: ModelsEvent = {
            ...first,
            needs_download: false,
            dictation_available: true,
            models: first.models.map((m) => ({ ...m, present: true })),
        };
        expect(modelCase(allThere)).toBe("none");
        expect(modelCase({ ...allThere, pending_dictation: "small.en" })).toBe("chosen-missing");
        expect(modelCase({ ...allThere, dictation_available: false })).toBe("unreadable");
    });

    it("permission verdicts", () => {
        const p = (a: string, post: string, tap = "live") =>
            ({
                type: "permissions",
                accessibility: a,
                post_events: post,
                tap,
                secure_input: false,
                mic: { state: "live", rms: 0 },
            }) as PermissionsEvent;
        expect(permissionVerdict(null).missing).toBe(false);
        expect(permissionVerdict(p("not_required", "not_required")).needed).toBe(false);
        expect(permissionVerdict(p("granted", "granted")).missing).toBe(false);
        expect(permissionVerdict(p("granted", "granted", "grant_missing"))).toMatchObject({
            hotkeyOk: false,
            missing: true,
        });
        expect(permissionVerdict(p("granted", "missing"))).toMatchObject({ typingOk: false, missing: true });
    });
});
