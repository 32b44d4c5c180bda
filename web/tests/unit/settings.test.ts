import { describe, expect, it } from "vitest";
import {
    accountInitials,
    formatClockTime,
    readCodeCheck,
    readCodeRequest,
    reSignInText,
    signInPointer,
    standingNoticeFor,
} from "../../src/account/model";
import { plausibleAddress } from "../../src/account/SignInFlow";
import { placeHint } from "../../src/shared/controls";
import { SETTINGS_POINTERS } from "../../src/shared/navigate";
import {
    argLines,
    BUTTON_TEMPLATES,
    buttonEdit,
    chainSignature,
    newRow,
    rowOf,
    rowSaved,
    stepDraft,
    stepSpecOf,
    templateNeeds,
    templateRequestLink,
} from "../../src/settings/buttons/model";
import { cleanupCommand, cleanupRouteOf, timeoutValid } from "../../src/settings/CleanupPanel";
import { integrationSaved, testText } from "../../src/settings/IntegrationEditor";
import { currentSection, downloadProgress, SETTINGS_SECTIONS, updateText } from "../../src/settings/SettingsPage";
import { hiddenAfter } from "../../src/settings/SurfacePanels";
import { contractEvent } from "../contract";

describe("account readers", () => {
    it.each([
        ["red.fox@example.com", "RF"],
        ["max@example.com", "MA"],
        ["q@example.com", "Q"],
        ["@example.com", null],
        ["", null],
        [" a_b+c@x", "AB"],
    ])("initials of %j are %j", (email, want) => {
        expect(accountInitials(email)).toBe(want);
    });

    it("code requests and checks advance, warn or refuse", () => {
        expect(readCodeRequest({ outcome: "sent", delivered: true })).toEqual({ advance: true, notice: null });
        expect(readCodeRequest({ outcome: "sent", delivered: false }).advance).toBe(true);
        expect(readCodeRequest({ outcome: "sent", delivered: false }).notice?.text).toMatch(/not emailed/);
        expect(readCodeRequest({ outcome: "rate_limited", retry_after: "later" }).notice?.text).toBe(
            "Too many codes have gone to that address. There will be room for another after later.",
        );
        expect(readCodeRequest({ outcome: "refused", detail: "no" })).toEqual({
            advance: false,
            notice: { tone: "warn", text: "no" },
        });
        expect(readCodeCheck({ outcome: "signed_in" }).outcome).not.toBeNull();
        expect(readCodeCheck({ outcome: "bad_code", detail: "wrong" })).toEqual({
            outcome: null,
            notice: { tone: "warn", text: "wrong" },
        });
        expect(formatClockTime("soon")).toBe("soon");
    });

    it("standing notice: the environment silences it; managed and signed-in keys say nothing", () => {
        for (const mode of ["local", "local_model", "own_key", "managed", "no_credentials"] as const)
            expect(standingNoticeFor(mode, "environment")).toBeNull();
        expect(standingNoticeFor("managed", "none")).toBeNull();
        expect(standingNoticeFor("own_key", "file")).toBeNull();
        expect(standingNoticeFor("local", "file")).toBeNull();
        expect(standingNoticeFor("no_credentials", "file")?.tone).toBe("warn");
        expect(standingNoticeFor("local_model", "file")?.text).toMatch(/^Meeting notes are off/);
    });

    it("pointers and re-sign-in texts", () => {
        expect(signInPointer(null)).toBe("The sign-in is in Settings › Account.");
        expect(signInPointer("local")).toBe("The button is in Settings › Account: Sign in to share.");
        expect(reSignInText("share", "token revoked", "file", "in Settings › Account")).toBe(
            "This machine has to sign in again before it can share — token revoked. The sign-in is in Settings › Account.",
        );
        expect(reSignInText("share", "x", "environment", "")).toMatch(
            /^This machine cannot share: ZORVIK_CLEANUP_TOKEN/,
        );
        expect(SETTINGS_POINTERS.map(([p]) => p)).toContain("Settings › Account");
    });

    it.each([
        ["a@", false],
        ["a@b", true],
        [" a@ ", false],
        ["a b@c", false],
        ["nobody", false],
    ])("address %j plausible: %s", (text, want) => {
        expect(plausibleAddress(text)).toBe(want);
    });
});

describe("cleanup panel", () => {
    const config = contractEvent("config") as never;
    it("routes and the saved fields", () => {
        expect(cleanupRouteOf(config)).toBe("local");
        expect(cleanupRouteOf({ ...(config as object), local_model_name: " " } as never)).toBe("off");
        const d = {
            endpoint: " ",
            url: "u",
            name: "n",
            token: "",
            timeout: "200",
            escalation: "never",
            language: "",
            route: "managed" as const,
        };
        expect(cleanupCommand(d, config)).toEqual({
            type: "set_config",
            cleanup_endpoint: "https://api.example.com/v1",
            local_model_url: "",
            local_model_name: "",
            cleanup_timeout_ms: 200,
            cleanup_escalation: "never",
            translate_language: "",
        });
    });
    it.each([
        ["200", true],
        ["199", false],
        ["250.5", false],
        ["", false],
        ["abc", false],
    ])("timeout %j valid: %s", (t, want) => {
        expect(timeoutValid(t)).toBe(want);
    });
});

describe("button rows and steps", () => {
    it("step drafts and specs", () => {
        expect(stepDraft({ kind: "dance", timeout_ms: 0 })).toMatchObject({ kind: "summarize", timeoutMs: "30000" });
        const tr = { ...stepDraft({ kind: "translate" }), language: " German ", prompt: "p", command: "c" };
        expect(stepSpecOf(tr)).toEqual({
            kind: "translate",
            language: "German",
            prompt: "",
            integration: "",
            command: "",
            args: [],
            timeout_ms: 0,
        });
        for (const t of ["", "0", "soon"])
            expect(stepSpecOf({ ...stepDraft({ kind: "command", command: "x" }), timeoutMs: t }).timeout_ms).toBe(
                30000,
            );
        expect(argLines("-a\n\n  b  ")).toEqual(["-a", "b"]);
        expect(chainSignature(undefined, [{ kind: "ocr" }])).toBe(chainSignature("image", [{ kind: "ocr" }]));
    });

    it("a row's edit leaves out blank label, key and icon; unknown kinds read as commands", () => {
        const row = { ...newRow(0), id: " x ", label: "  ", keyChar: " ", icon: "", command: " ls ", timeoutMs: "0" };
        expect(buttonEdit(row)).toEqual({
            id: "x",
            where: ["toolbar"],
            kind: "command",
            command: "ls",
            args: [],
            wait: true,
            stdout: "insert",
            timeout_ms: 30000,
        });
        const loaded = rowOf(
            { id: "b", label: "", key: "", icon: "", where: [], kind: "odd", problem: "", stdout: "?" },
            0,
        );
        expect(loaded).toMatchObject({ kind: "command", stdout: "insert", rowKey: -1 });
    });

    it("a loaded button counts as saved until an edit, and place order matters", () => {
        const buttons = (contractEvent("config").buttons as never[]) ?? [];
        const row = rowOf(buttons[0], 0);
        expect(rowSaved(row, buttons)).toBe(true);
        expect(rowSaved({ ...row, where: [...row.where].reverse() }, buttons)).toBe(false);
    });

    it("templates: needs and the request link", () => {
        const need = Object.fromEntries(BUTTON_TEMPLATES.map((t) => [t.id, templateNeeds(t)]));
        expect(need).toMatchObject({
            "read-screenshot": 1,
            "summarize-and-translate": 2,
            "proofread-selection": 3,
            "bullet-points": 3,
        });
        expect(templateRequestLink()).toMatch(
            /^mailto:[^?]+\?subject=Zorvik%20button%20template%20request&body=I%20would%20like/,
        );
    });
});

describe("small rules", () => {
    it("hidden list after a box changes", () => {
        const controls = [
            { id: "a", hidden: false },
            { id: "b", hidden: true },
        ];
        expect(hiddenAfter(controls, "b", true)).toEqual([]);
        expect(hiddenAfter(controls, "a", false)).toEqual(["a", "b"]);
    });

    it("navigator: the earliest section in the band, else the previous one", () => {
        expect(currentSection(new Set(["dictation", "cloud"]), "advanced")).toBe("cloud");
        expect(currentSection(new Set(), "surfaces")).toBe("surfaces");
        expect(SETTINGS_SECTIONS.map((s) => s.id)).toEqual([
            "cloud",
            "dictation",
            "surfaces",
            "integrations",
            "advanced",
        ]);
    });

    it("update texts", () => {
        expect(updateText({ phase: "available", update: { version: "1.2" } })?.text).toBe(
            "Version 1.2 is available. Installing takes a few seconds; Zorvik restarts when you say so.",
        );
        expect(updateText({ phase: "downloading", update: { version: "1" }, percent: null })?.text).toBe(
            "Downloading… The update is verified before it is installed.",
        );
        expect(updateText({ phase: "failed", error: "no net" })).toEqual({
            tone: "warn",
            text: "Update failed: no net. Nothing was changed.",
        });
    });

    it("download percent from the shell's reports", () => {
        const run = (reports: unknown[]) => {
            let count = { total: 0, done: 0 };
            const seen: (number | null)[] = [];
            for (const r of reports) {
                const next = downloadProgress(count, r);
                count = next.count;
                seen.push(next.percent);
            }
            return seen;
        };
        const progress = (n: number) => ({ event: "Progress", data: { chunkLength: n } });
        expect(
            run([{ event: "Started", data: { contentLength: 300 } }, progress(100), progress(99), progress(101)]),
        ).toEqual([0, 33, 66, 100]);
        // No size told: no percent at all; more than announced stays at 100.
        expect(run([{ event: "Started", data: { contentLength: null } }, progress(5)])).toEqual([null, null]);
        expect(run([{ event: "Started", data: {} }, progress(5), { event: "Finished" }])).toEqual([null, null, null]);
        expect(run([{ event: "Started", data: { contentLength: 10 } }, progress(20)])).toEqual([0, 100]);
        expect(run([null, "x", { event: "Progress" }])).toEqual([null, null, null]);
    });

    it("integration test texts and the saved check ignore event order", () => {
        expect(testText(0, "refused")).toBe("No answer: refused");
        expect(testText(204, "")).toBe("HTTP 204");
        const saved = [
            {
                name: "n",
                url: "u",
                auth: "hmac",
                events: ["note", "capture"],
                trigger: "auto",
                has_secret: true,
                problem: "",
            },
        ];
        const row = {
            key: -1,
            name: " n ",
            url: "u",
            secret: "",
            hasStored: true,
            auth: "hmac",
            events: ["capture", "note"],
            trigger: "auto",
            problem: "",
        };
        expect(integrationSaved(row, saved)).toBe(true);
        expect(integrationSaved({ ...row, events: ["note"] }, saved)).toBe(false);
    });

    it("hint placement flips sideways and upwards only where there is room", () => {
        const vp = { width: 400, height: 300 };
        const panel = { width: 280, height: 100 };
        expect(placeHint("start", false, { left: 300, right: 318, top: 10, bottom: 28 }, panel, vp)).toEqual({
            side: "end",
            above: false,
        });
        expect(placeHint("start", false, { left: 10, right: 28, top: 250, bottom: 268 }, panel, vp)).toEqual({
            side: "start",
            above: true,
        });
        expect(placeHint("end", true, { left: 0, right: 18, top: 0, bottom: 18 }, { width: 0, height: 0 }, vp)).toEqual(
            { side: "end", above: true },
        );
    });
});
