import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Recording } from "../../src/library/captures";
import { contractEvent } from "../contract";
import { recordingEntry } from "../recordings";
import {
    ACTING_AS_DESIGN,
    axeFindings,
    calls,
    engine,
    failCommand,
    sent,
    settle,
    shot,
    SLOW,
    text,
    usePages,
} from "./harness";

const pages = usePages();
// Each test walks a whole flow, with accessibility checks: more than the default allowance.
const LONG = 120_000 * SLOW;

const iso = (d: Date) => d.toISOString().replace(/\.\d+Z$/, "Z");
const now = new Date();
const recent = (secondsAgo: number) => iso(new Date(now.getTime() - secondsAgo * 1000));

function history(extra: Record<string, unknown> = {}) {
    return {
        type: "history",
        path: "/home/u/.zorvik/history.jsonl",
        entries: [
            {
                at: recent(1),
                text: "So the build is green.",
                route: "rules",
                app: "code",
                audio_ms: 2300,
                total_ms: 812,
            },
            {
                at: recent(5),
                text: "Open the editor please.",
                route: "llm",
                app: "editor.exe",
                audio_ms: 4100,
                total_ms: 1100,
            },
            {
                at: "2026-01-31T09:05:00Z",
                text: "Ship it on Friday.",
                route: "llm",
                app: "",
                audio_ms: 1200,
                total_ms: 900,
            },
        ],
        notes: [
            {
                at: recent(3),
                path: "/home/u/.zorvik/notes/buy-milk.md",
                text: "Buy milk and bread",
                audio_secs: 41,
                chunks: 3,
                truncated: true,
            },
        ],
        total_entries: 120,
        total_notes: 7,
        ...extra,
    };
}

async function library(opts: { before?: string } = {}): Promise<Page> {
    const page = await pages.open("", opts);
    await engine(page, contractEvent("ready"));
    await page.click("nav.tabs >> text=Library");
    // The page asks for the settings once it has drawn; on a loaded machine that can come after
    // a test's first click, so wait for it before tests read the last command sent.
    await page.waitForFunction(
        () =>
            (window as unknown as { __zorvikFake: { sent: () => { type: string }[] } }).__zorvikFake
                .sent()
                .filter((c) => c.type === "get_config").length >= 2,
    );
    return page;
}

// A command may go out from an effect after the action's render: let the effects run first.
const last = async (page: Page) => {
    await settle(page);
    return (await sent(page)).at(-1);
};

describe("library", () => {
    it("draws the history the main window asked for at once, then the answer to its own ask", async () => {
        const page = await pages.open();
        await engine(page, contractEvent("ready"));
        expect((await sent(page)).map((c) => c.type)).toContain("get_history");
        await engine(page, history());
        await page.click("nav.tabs >> text=Library");
        expect(await page.locator(".history-card").count()).toBeGreaterThan(0);
        expect(await page.locator(".library > p.note", { hasText: "Reading the history…" }).count()).toBe(0);
        expect((await sent(page)).filter((c) => c.type === "get_history").length).toBe(2);
        await engine(page, { ...history(), entries: [], notes: [], total_entries: 0, total_notes: 0 });
        expect(await page.locator(".history-card").count()).toBe(0);
    });

    it(
        "lists dictations and notes under day headings, filters, searches and charts them",
        async () => {
            const page = await library();
            const asked = (await sent(page)).map((c) => c.type);
            for (const t of ["get_account", "get_history", "get_stats", "get_config"]) expect(asked).toContain(t);
            expect(await text(page, ".library > p.note")).toBe("Reading the history…");
            await engine(page, history());
            await engine(page, contractEvent("stats"));
            expect(await text(page, ".history-stats")).toBe(
                "120 dictations · 7 notes · 2,400 words · 67 min of audio · median 512 ms",
            );
            expect(await page.locator(".history-day").allInnerTexts()).toEqual(["TODAY", expect.any(String)]);
            expect(await page.locator(".history-group >> nth=0 >> .history-card").count()).toBe(3);
            expect(await text(page, ".history-card >> nth=0 >> .history-cost")).toBe("2.3s · 812ms");
            expect(await text(page, ".history-card >> nth=1 >> .history-cost")).toBe("41.0s · 3 chunks");
            // charts from the dictations shown
            expect(await page.locator(".hc-bar").count()).toBe(3);
            expect(await page.locator(".hc-row .hc-route").allInnerTexts()).toEqual(["llm", "rules"]);
            expect(await text(page, ".hc-head .hc-note")).toBe("3 utterances · tallest 4.1s of audio");
            expect(await axeFindings(page)).toEqual([]);
            await shot(page, "library");

            await page.click("button.history-filter >> text=Notes");
            expect(await page.locator(".history-card").count()).toBe(1);
            expect(await page.locator(".hc").count()).toBe(0);
            await page.click("button.history-filter >> text=All");
            await page.fill(".history-search", "EDIT");
            // Fresh rows have no text to read until the frame that first shows them.
            await settle(page);
            expect(await page.locator(".history-text").allInnerTexts()).toEqual(["Open the editor please."]);
            await page.fill(".history-search", "nothing like this");
            expect(await text(page, ".history-empty-state")).toBe("Nothing here matches “nothing like this”.");
            await page.click("button.history-filter >> text=Shared");
            expect(await page.locator(".history-search").isDisabled()).toBe(true);
            expect(await page.inputValue(".history-search")).toBe("nothing like this");
            expect(await page.locator(".history-empty-state").count()).toBe(0);
        },
        LONG,
    );

    it(
        "a note row reads its whole file, copies, sends and moves to the trash",
        async () => {
            const page = await library();
            await engine(page, {
                ...contractEvent("config"),
                integrations: [
                    { name: "Notion", trigger: "manual", events: ["note"] },
                    { name: "Archive", trigger: "auto", events: ["note"] },
                    { name: "Broken", trigger: "manual", events: ["note"], problem: "no url" },
                ],
            });
            await engine(page, history());
            const note = page.locator(".history-card[aria-label='Copy this note']");
            expect(await note.locator(".history-truncated").count()).toBe(1);
            // a click on the cut card reads the file first, then copies all of it
            await note.click({ position: { x: 5, y: 5 } });
            expect(await last(page)).toEqual({ type: "get_note", path: "/home/u/.zorvik/notes/buy-milk.md" });
            expect(await note.locator(".history-chip").innerText()).toBe("Reading…");
            await engine(page, {
                type: "note_body",
                note: { ...history().notes[0], text: "Buy milk and bread\nand eggs", truncated: false },
            });
            await page.waitForFunction(() => {
                const t = document.querySelector(
                    ".history-card[aria-label='Copy this note'] .history-chip",
                )?.textContent;
                return t === "✓ Copied" || t === "Couldn’t copy";
            });
            expect(await note.locator(".history-read").count()).toBe(0);
            expect(await note.locator(".history-text").innerText()).toBe("Buy milk and bread\nand eggs");

            // send targets: the manual integration; a failed automatic one is offered as a retry
            expect(await note.locator(".history-actions button").allInnerTexts()).toEqual([
                "Share a link",
                "Send to Notion",
                "Delete",
            ]);
            await engine(page, {
                type: "delivery",
                integration: "Archive",
                event: "note",
                subject: "buy-milk",
                outcome: "failed",
                detail: "status 500",
            });
            expect(await text(page, ".history-delivery")).toBe("Delivery to Archive failed: status 500.");
            const before = (await sent(page)).length;
            await note.locator("button >> text=Retry Archive").click();
            expect((await sent(page)).slice(before)).toEqual([
                { type: "send_to_integration", name: "Archive", path: "/home/u/.zorvik/notes/buy-milk.md" },
            ]);

            await note.locator("button.history-delete").click();
            expect(await note.locator("button.history-delete").innerText()).toBe("Move to trash");
            await page.keyboard.press("Escape");
            expect(await note.locator("button.history-delete").innerText()).toBe("Delete");
            await note.locator("button.history-delete").click();
            await note.locator("button.history-delete").click();
            expect(await last(page)).toEqual({ type: "delete_note", path: "/home/u/.zorvik/notes/buy-milk.md" });
            await engine(page, contractEvent("deleted", 1));
            expect(await text(page, ".history-outcome")).toBe(
                "Moved that note to the trash. You can put it back from there.",
            );
            expect((await sent(page)).at(-2)?.type).toBe("get_history");
        },
        LONG,
    );

    it(
        "a dictation card copies on click and on Space, never while text is selected",
        async () => {
            const page = await library();
            await engine(page, history());
            const card = page.locator(".history-card[aria-label='Copy this dictation'] >> nth=0");
            await page.evaluate(() => {
                const t = document.querySelector(".history-card .history-text")!;
                const r = document.createRange();
                r.selectNodeContents(t);
                getSelection()!.removeAllRanges();
                getSelection()!.addRange(r);
            });
            await card.dispatchEvent("click");
            expect(await card.locator(".history-chip").textContent()).toBe("Click to copy");
            await page.evaluate(() => getSelection()!.removeAllRanges());
            await card.focus();
            await page.keyboard.press("Space");
            await page.waitForFunction(
                () => document.querySelector(".history-card .history-chip")?.textContent !== "Click to copy",
            );
        },
        LONG,
    );

    it(
        "export and the two clearings confirm before they send",
        async () => {
            const page = await library();
            await engine(page, history());
            await page.click("button >> text=Export everything");
            expect(await last(page)).toEqual({ type: "export_history" });
            await engine(page, contractEvent("exported"));
            expect(await text(page, ".history-exported")).toBe(
                "Exported everything to /home/u/Desktop/zorvik-export.md",
            );
            await engine(page, { type: "error", message: "export: the desktop folder is read-only" });
            expect(await text(page, ".history-refusal")).toBe("export: the desktop folder is read-only");

            await page.click("button.danger >> text=Clear dictation history");
            expect(await text(page, ".danger-question")).toBe(
                "Delete 120 dictations from the history? The file stays; everything in it goes. Unlike a note, this one cannot be put back.",
            );
            // arming the other disarms this one
            await page.click("button.danger >> text=Delete all notes");
            expect(await page.locator(".danger-armed").count()).toBe(1);
            expect(await text(page, ".danger-go")).toBe("Delete 7 notes");
            await page.click(".danger-armed >> text=Cancel");
            expect(await page.locator(".danger-armed").count()).toBe(0);
            await page.click("button.danger >> text=Clear dictation history");
            await shot(page, "library-clear-armed");
            const before = (await sent(page)).length;
            await page.click("button.danger-go");
            expect((await sent(page)).slice(before)).toEqual([{ type: "clear_history" }]);
            await engine(page, contractEvent("deleted", 0));
            expect(await text(page, ".history-outcome")).toBe("Cleared 120 dictations from the history.");
            await engine(page, { type: "error", message: "delete: the Recycle Bin refused it" });
            expect(await text(page, ".history-danger .history-refusal")).toBe("delete: the Recycle Bin refused it");
        },
        LONG,
    );

    it(
        "without the engine nothing can be exported and the danger zone waits for the history",
        async () => {
            const page = await pages.open();
            await page.click("nav.tabs >> text=Library");
            expect(await text(page, ".library > p.note")).toBe("Waiting for the core…");
            expect(await page.locator("button >> text=Export everything").isDisabled()).toBe(true);
            expect(await page.locator(".history-danger").count()).toBe(0);
        },
        LONG,
    );
});

describe("sharing from the library", () => {
    it(
        "a share shows its progress and its link once, then marks the row; a failed revoke says why",
        async () => {
            const page = await library({ before: ACTING_AS_DESIGN });
            await engine(page, contractEvent("account"));
            await engine(page, history());
            const note = page.locator(".history-card[aria-label='Copy this note']");
            await note.locator("button >> text=Share a link").click();
            expect(await text(page, ".history-share-dialog h3")).toBe("Share this note as a link");
            expect(await last(page)).toEqual({ type: "get_teams" });
            expect(await page.inputValue("#share-title")).toBe("Buy milk and bread");
            await engine(page, contractEvent("teams"));
            // the acting team is chosen for the audience
            expect(await page.isChecked("input[name='share-audience'] >> nth=1")).toBe(true);
            expect(await axeFindings(page)).toEqual([]);
            await shot(page, "library-share-dialog");
            await page.check("input[name='share-audience'] >> nth=2");
            await page.fill("#share-recipient", "ann@example.com, Bob@Example.com; ann@EXAMPLE.com nobody@local,");
            expect(await page.locator(".share-chip").count()).toBe(3);
            expect(await text(page, ".share-recipients .warn")).toBe(
                "nobody@local is not an email address. Remove it or correct it before sharing.",
            );
            expect(await page.locator("button >> text=Upload and make a link").isDisabled()).toBe(true);
            await page.click("button[aria-label='Remove nobody@local']");
            await page.selectOption("#share-days", "7");
            await page.fill("#share-title", "  ");
            await page.click("button >> text=Upload and make a link");
            expect(await last(page)).toEqual({
                type: "share",
                kind: "note",
                path: "/home/u/.zorvik/notes/buy-milk.md",
                title: null,
                expires_in_days: 7,
                visibility: "invited",
                organization_id: null,
                recipients: ["ann@example.com", "Bob@Example.com"],
            });
            expect(
                await text(page, ".history-card[aria-label='Copy this note'] .history-actions button >> nth=1"),
            ).toBe("Sharing…");
            await engine(page, contractEvent("share_progress"));
            expect(await text(page, ".history-share-progress")).toBe("Uploading… 10% of 5.0 MB");
            await engine(page, contractEvent("shared", 1));
            expect(await page.inputValue(".history-link input")).toBe("https://share.example.com/s/def");
            expect(await text(page, ".history-link p.note")).toBe(
                "Copy it now — this is the only time it is shown, and it cannot be recovered later. The link expires. 3 people were emailed the link. 1 image travelled with it.",
            );
            expect(await page.locator(".history-share-progress").count()).toBe(0);
            expect(await note.locator(".history-shared").count()).toBe(1);
            await shot(page, "library-share-link");
            await page.click(".history-link >> text=Done");
            expect(await page.locator(".history-link").count()).toBe(0);

            // a revoke the service refused is not "already gone": its reason is shown
            await engine(page, contractEvent("share_revoked", 5));
            expect(await text(page, ".library > p.warn")).toBe("detail of unreachable");
            await engine(page, contractEvent("share_revoked", 1));
            expect(await text(page, ".library > p.note:not(.path)")).toBe("That share was already gone.");
            await engine(page, { type: "share_revoked", result: { outcome: "gone", id: "sh_3" } });
            expect(await note.locator(".history-shared").count()).toBe(0);
        },
        LONG,
    );

    it(
        "an upload without a link offers to delete its files",
        async () => {
            const page = await library();
            await engine(page, history());
            await page.click(".history-card[aria-label='Copy this note'] >> text=Share a link");
            await page.click("button >> text=Upload and make a link");
            await engine(page, contractEvent("shared", 2));
            expect(await text(page, ".library > p.warn")).toContain("the server closed the connection");
            await page.click("button >> text=Delete the uploaded files");
            expect(await last(page)).toEqual({ type: "revoke_share", id: "sh_4" });
            await engine(page, contractEvent("share_revoked", 0));
            expect(await page.locator(".history-orphan").count()).toBe(0);
        },
        LONG,
    );
});

describe("shared links", () => {
    it(
        "lists the account's links and revokes a live one after asking",
        async () => {
            const page = await library();
            await engine(page, history());
            await page.click("button.history-filter >> text=Shared");
            expect(await last(page)).toEqual({ type: "get_shares" });
            expect(await text(page, ".history-shares > p.note >> nth=1")).toBe("Asking the service…");
            await engine(page, contractEvent("shares"));
            expect(await page.locator(".share-row").count()).toBe(3);
            expect(await text(page, ".history-shares > p.note >> nth=2")).toBe("2.0 GB of 10.0 GB used");
            expect(await page.locator(".share-row >> nth=0 >> .share-row-facts").innerText()).toContain(
                "2 people · 1 opened",
            );
            expect(await text(page, ".share-row >> nth=1 >> .share-row-state")).toBe("never finished");
            expect(await text(page, ".share-row >> nth=2 >> .share-row-state")).toBe("revoked");
            expect(await page.locator(".share-row-actions").count()).toBe(1);
            await page.click(".share-row >> nth=0 >> button");
            await shot(page, "library-shared-links");
            await page.click("text=Yes, delete the files");
            expect(await last(page)).toEqual({ type: "revoke_share", id: "sh_1" });
            await engine(page, contractEvent("share_revoked", 4));
            expect(await text(page, ".history-shares > p.warn")).toBe("detail of refused");
            expect(await last(page)).toEqual({ type: "get_shares" });
            await engine(page, contractEvent("share_revoked", 0));
            expect(await page.locator(".history-shares > p.warn").count()).toBe(0);
            expect(await text(page, ".library > p.note:not(.path)")).toBe("Those files are deleted.");
            expect(await axeFindings(page)).toEqual([]);
        },
        LONG,
    );
});

const REC = "/home/u/.zorvik/recordings";
const SHOTS = "/home/u/.zorvik/screenshots";
const recordingOf = (name: string, secondsAgo: number, extra: Partial<Recording> = {}) =>
    recordingEntry({ path: REC + "/" + name + ".mp4", at: recent(secondsAgo), bytes: 50540000, ...extra });
const captures = {
    dir: REC,
    recordings_dir: REC,
    screenshots_dir: SHOTS,
    recordings: [
        recordingOf("fresh", 2),
        recordingOf("demo", 4, {
            transcript: REC + "/demo.transcript.md",
            title: "Quarterly demo",
            summary: "A walk through the release.",
            turns: 12,
        }),
        recordingOf("broken", 6, {
            audio: false,
            duration_ms: null,
            duration_label: null,
            width: null,
            height: null,
            summary_reason: "A microphone was recorded, but the audio of the 3 segments could not be joined.",
        }),
    ],
    screenshots: [
        {
            path: SHOTS + "/marked.png",
            at: recent(7),
            bytes: 2048,
            size_label: "2 KB",
            width: 640,
            height: 480,
            reeditable: true,
        },
        {
            path: SHOTS + "/plain.png",
            at: recent(8),
            bytes: 900,
            size_label: "900 bytes",
            width: 0,
            height: 0,
            reeditable: false,
        },
    ],
};
// The shell's listing, changeable by the test between reloads.
const LISTING = `window.__captures = ${JSON.stringify(captures)};
window.__zorvikPreset = (f) => f.answer("list_recordings", () => window.__captures);`;

const card = (page: Page, path: string) =>
    page.locator(".history-card", { has: page.locator(".history-path", { hasText: path }) });
const actions = (page: Page, path: string) => card(page, path).locator(".history-actions button").allInnerTexts();
const lastCall = async (page: Page) => {
    await settle(page);
    return (await calls(page)).filter((c) => c.cmd !== "core_command").at(-1);
};

describe("recordings and screenshots in the library", () => {
    it(
        "lists them with their lengths and states, plays, opens, reveals and re-edits them",
        async () => {
            const page = await library({ before: LISTING });
            await engine(page, history());
            const fresh = REC + "/fresh.mp4";
            const demo = REC + "/demo.mp4";
            const broken = REC + "/broken.mp4";
            expect(await page.locator(".history-tag-recording").count()).toBe(5);
            expect(await text(page, ".history-captures")).toContain("3 screen recordings (144.6 MB) · 2 screenshots");
            expect(await card(page, fresh).locator(".history-cost").allInnerTexts()).toEqual([
                "3:07",
                "48.2 MB",
                "1920×1080",
            ]);
            expect(await actions(page, fresh)).toEqual(["Play", "Transcribe", "Show in folder", "Share a link"]);
            expect(await card(page, demo).getAttribute("aria-label")).toBe("Play “Quarterly demo”");
            expect(await text(page, ".history-rec-title")).toBe("Quarterly demo");
            expect(await card(page, demo).locator(".history-rec-summary").innerText()).toBe(
                "A walk through the release.",
            );
            expect(await actions(page, demo)).toEqual([
                "Play",
                "Transcript",
                "Rename",
                "Show in folder",
                "Share a link",
            ]);
            // sound that could not be joined, and a file that never got its length
            expect(await card(page, broken).locator(".history-rec-length").innerText()).toBe("length unknown");
            expect(await card(page, broken).locator("p.history-rec-unknown").allInnerTexts()).toEqual([
                captures.recordings[2].summary_reason,
                "This file does not say how long it is, which usually means it was never finished properly. It may not play.",
            ]);
            expect(await actions(page, broken)).toEqual(["Play", "Show in folder", "Share a link"]);
            const marked = SHOTS + "/marked.png";
            const plain = SHOTS + "/plain.png";
            expect(await actions(page, marked)).toEqual(["Re-edit", "Open", "Show in folder", "Share"]);
            expect(await actions(page, plain)).toEqual(["Open", "Show in folder", "Share"]);
            expect(await card(page, plain).locator(".history-cost").allInnerTexts()).toEqual(["900 bytes"]);
            expect(await card(page, plain).locator(".history-chip").textContent()).toBe("Click to open");
            expect(await axeFindings(page)).toEqual([]);
            await shot(page, "library-recordings");

            // a click on a card plays, re-edits or opens; its buttons do what they say
            const cases: [string, string, string | null, Record<string, unknown>][] = [
                [fresh, "card", "open_recording", { path: fresh }],
                [fresh, "Show in folder", "reveal_recording", { path: fresh }],
                [demo, "Transcript", "open_transcript", { path: REC + "/demo.transcript.md" }],
                [marked, "card", "capture_reopen", { path: marked }],
                [plain, "card", "open_recording", { path: plain }],
                [marked, "Open", "open_recording", { path: marked }],
            ];
            for (const [path, what, cmd, args] of cases) {
                if (what === "card") await card(page, path).click({ position: { x: 5, y: 5 } });
                else await card(page, path).locator("button", { hasText: what }).click();
                expect(await lastCall(page)).toEqual({ cmd, args });
            }
            // the shell's refusal is shown on the listing's error line
            await failCommand(page, "reveal_recording", "refused: /tmp/x.mp4 is outside the recordings folders");
            await card(page, plain).locator("button", { hasText: "Show in folder" }).click();
            await page.waitForSelector(".history-refusal");
            expect(await text(page, ".history-refusal")).toBe("refused: /tmp/x.mp4 is outside the recordings folders");
        },
        LONG,
    );

    it("their action buttons are always shown, dimmed until pointed at; a note's show on hover only", async () => {
        const page = await library({ before: LISTING });
        await engine(page, history());
        const opacity = (path: string) =>
            card(page, path)
                .locator(".history-actions")
                .evaluate((e) => Number(getComputedStyle(e).opacity));
        await page.mouse.move(0, 0);
        for (const path of [REC + "/fresh.mp4", SHOTS + "/plain.png"]) {
            const dimmed = await opacity(path);
            expect(dimmed).toBeGreaterThanOrEqual(0.5);
            expect(dimmed).toBeLessThan(1);
            await card(page, path).hover({ position: { x: 5, y: 5 } });
            expect(await opacity(path)).toBe(1);
            await page.mouse.move(0, 0);
        }
        expect(await opacity("/home/u/.zorvik/notes/buy-milk.md")).toBe(0);
        await card(page, "/home/u/.zorvik/notes/buy-milk.md").hover({ position: { x: 5, y: 5 } });
        expect(await opacity("/home/u/.zorvik/notes/buy-milk.md")).toBe(1);
    });

    it(
        "transcribes with progress, renames after asking, and an engine error ends every job",
        async () => {
            const page = await library({ before: LISTING });
            await engine(page, history());
            const fresh = REC + "/fresh.mp4";
            const demo = REC + "/demo.mp4";
            await card(page, fresh).locator("button", { hasText: "Transcribe" }).click();
            expect(await last(page)).toEqual({ type: "capture_transcript", path: fresh });
            expect(await actions(page, fresh)).toEqual(["Play", "Transcribing…", "Show in folder", "Share a link"]);
            await engine(page, { type: "capture_progress", video: fresh, phase: "transcribing", done: 57, total: 57 });
            expect(await card(page, fresh).locator("button[disabled]").innerText()).toBe("Transcribing… 99%");
            // the engine's transcript ends the job; the reloaded listing has it, unsummarised
            await page.evaluate((t) => {
                const w = window as unknown as { __captures: { recordings: Record<string, unknown>[] } };
                w.__captures.recordings[0] = { ...w.__captures.recordings[0], transcript: t, turns: null };
            }, REC + "/fresh.transcript.md");
            const listed = (await calls(page)).filter((c) => c.cmd === "list_recordings").length;
            await engine(page, { ...contractEvent("capture_transcript"), video: fresh });
            await page.waitForFunction(() =>
                document.body.innerText.includes("No summary has been written for this recording yet."),
            );
            expect((await calls(page)).filter((c) => c.cmd === "list_recordings").length).toBe(listed + 1);
            expect(await actions(page, fresh)).toEqual([
                "Play",
                "Transcript",
                "Summarise",
                "Rename",
                "Show in folder",
                "Share a link",
            ]);
            await card(page, fresh).locator("button", { hasText: "Summarise" }).click();
            expect(await last(page)).toEqual({ type: "recording_notes", path: fresh });
            expect(await card(page, fresh).locator("button[disabled]").innerText()).toBe("Writing the summary…");
            await engine(page, { type: "error", message: "recording: no notes model is installed" });
            expect(await card(page, fresh).locator("button[disabled]").count()).toBe(0);
            expect(await text(page, ".history-refusal")).toBe("recording: no notes model is installed");

            // a rename opens on the current title; Escape closes only the form
            await card(page, demo).locator("button", { hasText: "Rename" }).click();
            const field = page.locator("input[id='rename-" + demo + "']");
            expect(await field.inputValue()).toBe("Quarterly demo");
            expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
            await field.fill("y".repeat(46));
            expect(await text(page, ".history-rec-rename label")).toBe(
                "What this recording is called — 14 characters left",
            );
            expect(await axeFindings(page)).toEqual([]);
            await field.press("Escape");
            expect(await page.locator(".history-rec-rename").count()).toBe(0);
            expect(await text(page, ".history-rec-title")).toBe("Quarterly demo");
            await card(page, demo).locator("button", { hasText: "Rename" }).click();
            await field.fill("   ");
            expect(await page.locator("button", { hasText: "Save the name" }).isDisabled()).toBe(true);
            await field.fill("  Release review  ");
            await field.press("Enter");
            expect(await last(page)).toEqual({ type: "rename_recording", path: demo, title: "Release review" });
            expect(await page.locator(".history-rec-rename").count()).toBe(0);
        },
        LONG,
    );

    it(
        "shares a recording with its size and length, and shows the upload on its button",
        async () => {
            const page = await library({ before: LISTING });
            await engine(page, history());
            const demo = REC + "/demo.mp4";
            await card(page, demo).locator("button", { hasText: "Share a link" }).click();
            expect(await text(page, ".history-share-dialog h3")).toBe("Share this recording as a link");
            expect(await text(page, ".history-share-dialog p.note")).toContain("The recording (48.2 MB, 3:07)");
            await page.click("button >> text=Upload and make a link");
            expect(await last(page)).toMatchObject({ type: "share", kind: "video", path: demo });
            expect(await card(page, demo).locator("button[disabled]").innerText()).toBe("Sharing…");
            await engine(page, contractEvent("share_progress"));
            expect(await card(page, demo).locator("button[disabled]").innerText()).toBe("Uploading 10%");
        },
        LONG,
    );
});
