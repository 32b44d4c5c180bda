// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridge } from "../../src/bridge";
import { type FakeBridge, makeFakeBridge } from "../../src/fake";
import {
    chainRunsOn,
    chordLabel,
    controlsVisible,
    CoreLink,
    discardNotice,
    FEED_EXCLUDED_KINDS,
    isControlVisible,
    modeKeyOf,
    pendingModelNotice,
    stateLabel,
} from "../../src/shared/core";
import type { ConfigEvent, ModelsEvent } from "../../src/shared/engine";
import { contractEvent, eventKindsInContract } from "../contract";

let fake: FakeBridge;
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
    fake = makeFakeBridge();
    setBridge(fake);
});
afterEach(() => setBridge(null));

describe("CoreLink", () => {
    it("opened after the engine is ready: core_ready supplies ready, then the four requests in order", async () => {
        fake.answer("core_ready", () => contractEvent("ready"));
        const link = new CoreLink();
        link.open();
        await flush();
        expect(link.ready.value?.version).toBe("0.9.0");
        expect(fake.sent().map((c) => c.type)).toEqual([
            "get_config",
            "get_dictionary",
            "get_models",
            "get_permissions",
        ]);
        fake.emit("core://event", contractEvent("config"));
        fake.emit("core://event", contractEvent("dictionary"));
        fake.emit("core://event", contractEvent("models"));
        fake.emit("core://event", contractEvent("permissions"));
        expect(link.config.value?.hotkey).toBe("Ctrl+Alt+Space");
        expect(link.dictionary.value?.path).toBe("/home/u/.zorvik/dictionary.toml");
        expect(link.models.value?.needs_download).toBe(true);
        expect(link.permissions.value?.accessibility).toBe("not_required");
        link.close();
    });

    it("a ready event before core_ready answers wins; a second ready asks again", async () => {
        let answer!: (v: unknown) => void;
        fake.answer("core_ready", () => new Promise((r) => (answer = r)));
        const link = new CoreLink();
        link.open();
        await flush();
        fake.emit("core://event", contractEvent("ready", 1));
        answer(contractEvent("ready", 0));
        await flush();
        expect(link.ready.value?.models_ready).toBe(false);
        fake.emit("core://event", contractEvent("ready", 0));
        expect(fake.sent().map((c) => c.type)).toHaveLength(8);
        link.close();
    });

    it("the feed keeps the newest 50, newest first, without the excluded kinds", async () => {
        const link = new CoreLink();
        link.open();
        await flush();
        for (let i = 0; i < 60; i++) fake.emit("core://event", { type: "log", message: "line " + i });
        fake.emit("core://event", { type: "level", level: 0.3 });
        fake.emit("core://event", { type: "state", state: "listening" });
        expect(link.events.value).toHaveLength(50);
        expect(link.events.value[0].message).toBe("line 59");
        expect(link.events.value[49].message).toBe("line 10");
        expect(link.state.value).toBe("listening");
        fake.emit("core://event", contractEvent("models"));
        expect(link.events.value[0].type).toBe("models");
        expect(link.models.value).not.toBeNull();
        fake.emit("core://log", "a shell line");
        expect(link.events.value[0]).toEqual({ type: "app_log", message: "a shell line" });
        link.clearEvents();
        expect(link.events.value).toEqual([]);
        link.close();
    });

    it.each([
        [
            "the event first",
            [
                ["event", "log", "input: closed USB Mic"],
                ["line", "input: closed USB Mic"],
            ],
        ],
        [
            "the copy first",
            [
                ["line", "input: closed USB Mic"],
                ["event", "log", "input: closed USB Mic"],
            ],
        ],
        [
            "an error and its copy",
            [
                ["line", "error: input: gone"],
                ["event", "error", "input: gone"],
            ],
        ],
        [
            "an error told on a line of its own, the event first",
            [
                ["event", "error", 'hotkey "Ctrl+Banana" rejected'],
                ["line", 'hotkey "Ctrl+Banana" rejected'],
            ],
        ],
        [
            "an error told on a line of its own, the line first",
            [
                ["line", 'palette hotkey "Q" rejected'],
                ["event", "error", 'palette hotkey "Q" rejected'],
            ],
        ],
    ] as const)("a message and its standard-error copy make one row: %s", async (_, arrivals) => {
        const link = new CoreLink();
        link.open();
        await flush();
        for (const a of arrivals) {
            if (a[0] === "event") fake.emit("core://event", { type: a[1], message: a[2] });
            else fake.emit("core://log", a[1]);
        }
        const [kind, message] = arrivals.find((a) => a[0] === "event")!.slice(1);
        expect(link.events.value).toEqual([{ type: kind, message }]);
        link.close();
    });

    it("repeated messages pair one by one; lines that copy no event keep their rows", async () => {
        const link = new CoreLink();
        link.open();
        await flush();
        fake.emit("core://event", { type: "log", message: "input: idle" });
        fake.emit("core://event", { type: "log", message: "input: idle" });
        fake.emit("core://log", "input: idle");
        fake.emit("core://log", "record: saved /tmp/a.mp4 (3s)");
        fake.emit("core://log", "input: idle");
        fake.emit("core://log", "input: idle");
        expect(link.events.value.map((e) => e.type + " " + e.message)).toEqual([
            "app_log input: idle",
            "app_log record: saved /tmp/a.mp4 (3s)",
            "log input: idle",
            "log input: idle",
        ]);
        link.close();
    });

    it("the feed's view takes the errors from before it listened, below what came since, each once", async () => {
        let answer!: (v: unknown) => void;
        fake.answer("core_early_errors", () => new Promise((r) => (answer = r)));
        const link = new CoreLink(true);
        link.open();
        await flush();
        // Meanwhile: one held error comes as an event too, another's standard-error copy comes.
        fake.emit("core://event", { type: "error", message: "config: b" });
        fake.emit("core://log", "error: hotkey c rejected");
        fake.emit("core://event", { type: "log", message: "input: idle" });
        answer([
            { type: "error", message: 'hotkey "Ctrl+Banana" rejected' },
            { type: "error", message: "config: b" },
            { type: "error", message: "hotkey c rejected" },
            { type: "log", message: "not an error" },
        ]);
        await flush();
        expect(link.events.value.map((e) => e.type + " " + e.message)).toEqual([
            "log input: idle",
            "error hotkey c rejected",
            "error config: b",
            'error hotkey "Ctrl+Banana" rejected',
        ]);
        // A copy still to come of a replayed error is no row of its own; later errors are events.
        fake.emit("core://log", 'error: hotkey "Ctrl+Banana" rejected');
        fake.emit("core://event", { type: "error", message: "config: b" });
        expect(link.events.value).toHaveLength(5);
        expect(fake.calls.filter((c) => c.cmd === "core_early_errors")).toHaveLength(1);
        link.close();
        // Views without the feed leave the errors for the one that has it.
        const other = new CoreLink();
        other.open();
        await flush();
        expect(fake.calls.filter((c) => c.cmd === "core_early_errors")).toHaveLength(1);
        other.close();
    });

    it("every excluded kind is an engine event kind, and there are 23", () => {
        const kinds = new Set(eventKindsInContract());
        expect(FEED_EXCLUDED_KINDS.size).toBe(23);
        expect([...FEED_EXCLUDED_KINDS].filter((k) => !kinds.has(k))).toEqual([]);
    });

    it("failure: from core_failure, then from core://failed; null answers leave it null", async () => {
        const link = new CoreLink();
        link.open();
        await flush();
        expect(link.failure.value).toBeNull();
        fake.emit("core://failed", "The core stopped with 1.");
        expect(link.failure.value).toBe("The core stopped with 1.");
        link.close();
        fake.answer("core_failure", () => "could not start");
        const other = new CoreLink();
        other.open();
        await flush();
        expect(other.failure.value).toBe("could not start");
        other.close();
    });

    it("a closed link lets go of its events and ignores late answers", async () => {
        let answer!: (v: unknown) => void;
        fake.answer("core_ready", () => new Promise((r) => (answer = r)));
        const link = new CoreLink();
        link.open();
        await flush();
        link.close();
        answer(contractEvent("ready"));
        await flush();
        expect(link.ready.value).toBeNull();
        expect(fake.listeners("core://event")).toBe(0);
        fake.emit("core://event", { type: "state", state: "listening" });
        expect(link.state.value).toBe("idle");
        expect(fake.sent()).toHaveLength(0);
    });
});

describe("shared helpers", () => {
    const config: ConfigEvent = {
        type: "config",
        controls: [
            { id: "hud.grab", label: "", surface: "hud", mode: "grab", detail: "", hidden: false },
            { id: "hud.start", label: "", surface: "hud", mode: "", detail: "", hidden: true },
        ],
        mode_keys: [{ id: "grab", label: "Screenshot", key: "S", default_key: "S" }],
    };

    it("controls visibility", () => {
        expect(controlsVisible(null)).toBeNull();
        expect(controlsVisible({ type: "config" })).toBeNull();
        expect(isControlVisible(null, "hud.start")).toBe(true);
        const set = controlsVisible(config);
        expect(isControlVisible(set, "hud.grab")).toBe(true);
        expect(isControlVisible(set, "hud.start")).toBe(false);
        expect(isControlVisible(set, undefined)).toBe(true);
    });

    it("a chain runs where its heaviest step runs", () => {
        expect(chainRunsOn([])).toBe(1);
        expect(chainRunsOn([{ kind: "ocr" }, { kind: "command" }])).toBe(1);
        expect(chainRunsOn([{ kind: "ocr" }, { kind: "summarize" }])).toBe(2);
        expect(chainRunsOn([{ kind: "prompt" }, { kind: "translate" }])).toBe(3);
    });

    it("mode keys", () => {
        expect(modeKeyOf(config, "grab")).toBe("S");
        expect(modeKeyOf(config, "usage")).toBe("");
        expect(modeKeyOf(null, "grab")).toBe("");
    });

    it.each([
        ["idle", "Idle"],
        ["listening", "Listening"],
        ["processing", "Transcribing"],
        ["hands_free", "Free mode"],
        ["free", "Free mode"],
        ["hands_free_finishing", "Finishing"],
        ["sleeping", ""],
    ])("stateLabel(%s)", (s, label) => expect(stateLabel(s)).toBe(label));

    it("discard notices", () => {
        expect(discardNotice("too_short", "x")).toBeNull();
        expect(discardNotice("cancelled", "")).toBeNull();
        expect(discardNotice("mystery", "")).toBeNull();
        expect(discardNotice("no_speech", "   \n")?.detail).toMatch(/right microphone is selected/);
        expect(discardNotice("no_speech", " hm ")?.detail).toMatch(/What was decoded and dropped: hm$/);
        expect(discardNotice("disabled_app", "")?.short).toBe("Dictation is off for this app");
    });

    it("pending model notice", () => {
        const base = contractEvent("models") as unknown as ModelsEvent;
        expect(pendingModelNotice(null)).toBeNull();
        expect(pendingModelNotice(base)).toBeNull(); // empty pending
        const pending: ModelsEvent = { ...base, dictation_available: true, pending_dictation: "small.en" };
        expect(pendingModelNotice(pending)?.short).toBe("Running Base (English), not Small (English)");
        const none: ModelsEvent = {
            ...pending,
            dictation_options: [{ id: "small.en", label: "Small (English)", active: false }],
        };
        expect(pendingModelNotice(none)?.short).toBe("Running a different model, not Small (English)");
        expect(pendingModelNotice({ ...pending, dictation_options: [] })?.short).toBe(
            "Running a different model, not small.en",
        );
        expect(pendingModelNotice({ ...pending, dictation_available: false })).toBeNull();
    });
});

describe("chord labels", () => {
    it.each([
        ["Ctrl+Win", "Ctrl+Super"],
        ["Ctrl+Win+T", "Ctrl+Super+T"],
        ["win+shift", "Super+shift"],
        ["Ctrl+Meta", "Ctrl+Super"],
        ["LWin+RWin", "LSuper+RSuper"],
        ["Ctrl+Alt+Space", "Ctrl+Alt+Space"],
        ["Ctrl+Shift+W", "Ctrl+Shift+W"],
        ["Window", "Window"],
        ["", ""],
    ])("%s shows as %s", (stored, shown) => {
        expect(chordLabel(stored)).toBe(shown);
    });
});
