import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import { drawnSymbolReadings, engine, failCommand, sent, shot, text, usePages } from "./harness";

const pages = usePages();

async function readyWindow(tab: string) {
    const page = await pages.open();
    await engine(page, contractEvent("ready"));
    await page.click(`nav.tabs >> text=${tab}`);
    return page;
}

describe("meetings tab", () => {
    it("lists the sessions, opens one, records and stops", async () => {
        const page = await readyWindow("Meetings");
        expect((await sent(page)).at(-1)).toEqual({ type: "list_meetings" });
        expect(await text(page, ".panel p.note")).toBe("Reading the sessions…");
        await engine(page, contractEvent("meetings"));
        expect(await page.locator(".meeting-row").count()).toBe(2);
        expect(await page.locator(".meeting-row >> nth=1 >> .meeting-tag-unfinished").count()).toBe(1);
        await page.click(".meeting-row >> nth=0");
        expect((await sent(page)).at(-1)).toEqual({ type: "get_meeting", dir: "/home/u/.zorvik/meetings/2026-12-01" });
        expect(await text(page, ".meeting-detail p.note")).toBe("Reading the transcript…");
        await engine(page, contractEvent("meeting_transcript"));
        expect(await page.locator(".meeting-turn").allTextContents()).toEqual([
            "0:00MeShall we start?",
            "0:02ThemYes.",
        ]);
        expect(await page.getAttribute(".meeting-turn >> nth=1 >> .meeting-speaker", "class")).toBe(
            "meeting-speaker meeting-speaker-them",
        );
        expect(await text(page, ".meeting-notes h3")).toBe("Notes");
        expect(await text(page, ".meeting-note-item")).toBe("• start");
        expect(await text(page, ".meeting-actions button")).toBe("Regenerate notes");
        const before = (await sent(page)).length;
        await page.click(".meeting-transcript");
        expect((await sent(page)).length).toBe(before);

        await page.click("button.meeting-record");
        expect((await sent(page)).at(-1)).toEqual({ type: "start_meeting" });
        await engine(page, contractEvent("meeting", 1));
        expect(await text(page, "button.meeting-record")).toBe("Stop meeting");
        expect(await text(page, ".meeting-live")).toBe("1:01 · 4 lines transcribed");
        expect(await page.locator(".meeting-tag-unfinished").count()).toBe(0);
        await shot(page, "meetings-recording");
        await page.click("button.meeting-record");
        expect((await sent(page)).at(-1)).toEqual({ type: "stop_meeting" });
        await engine(page, contractEvent("meeting", 2));
        expect(await text(page, "button.meeting-record")).toBe("Finalizing…");
        expect(await page.locator("button.meeting-record").isDisabled()).toBe(true);
        await engine(page, contractEvent("meeting", 3));
        expect(await text(page, "button.meeting-record")).toBe("Record meeting");
        expect((await sent(page)).slice(-2)).toEqual([
            { type: "list_meetings" },
            { type: "get_meeting", dir: "/home/u/.zorvik/meetings/2026-12-01" },
        ]);
    });

    it("a notes failure is shown whole and ends generating", async () => {
        const page = await readyWindow("Meetings");
        await engine(page, contractEvent("meetings"));
        await page.click(".meeting-row >> nth=0");
        await engine(page, contractEvent("meeting_transcript"));
        await page.click(".meeting-actions button");
        expect(await text(page, ".meeting-actions button")).toBe("Generating…");
        await engine(page, { type: "error", message: "notes: no cleanup endpoint is set" });
        expect(await text(page, ".history-refusal")).toBe("notes: no cleanup endpoint is set");
        expect(await text(page, ".meeting-actions button")).toBe("Regenerate notes");
        await shot(page, "meetings-open");
    });

    it("a session with no speech keeps the notes button disabled", async () => {
        const page = await readyWindow("Meetings");
        await engine(page, contractEvent("meetings"));
        await page.click(".meeting-row >> nth=1");
        await engine(page, contractEvent("meeting_transcript", 1));
        expect(await text(page, ".meeting-detail p.note")).toBe("No speech was transcribed in this session.");
        expect(await page.locator(".meeting-actions button").isDisabled()).toBe(true);
    });
});

// The guide's fixed sentences, as this desktop names its things, each read whole.
const HELP_AS_WRITTEN = [
    "Press Download on the first-run panel and let it finish.",
    "The text lands at the caret and your clipboard is put back the way you left it. That is the whole product; everything else is a variation on it.",
    "No account, no sign-in, no network. The recording, the model and the transcript stay on this machine.",
    "Dictate into whatever has focus.",
    "Free mode: narrate for as long as you like, collecting selections and grabs as you go. Double-tap again to finish; the note is pasted and saved.",
    "Freeze the screen and drag out a region.",
    "Start or stop a meeting recording.",
    "Translate the selection. Needs a cleanup endpoint — see below.",
    "Put the selected word into your vocabulary. With nothing selected, a type-a-word popup opens instead.",
    "Only the first 36 terms reach the recogniser",
    "Use a better microphone. No setting recovers a word the microphone never captured; Settings → Microphone switches the device live.",
    "Cleanup rewrites prose, not hearing. It never learns what you actually said, so a misheard name stays misheard however it is configured — mishearings are the dictionary’s job.",
    "Settings → Cleanup holds the other two choices.",
    "Webhooks are separate from all of that. They are your URLs, they do not go through the cleanup endpoint, and clearing that endpoint does not stop them.",
    "Clearing that field is also how you get back to it after pointing the app somewhere else. If you do enter an address, enter the full path — a bare host answers 404, so the path is load-bearing.",
    "Wear headphones if you can.",
    "Dictation always wins.",
    "Images travel as paths, not bytes.",
    "Dictation history, behind the Library tab. Exports go to exports/.",
];

describe("help tab", () => {
    it("shows the configured chords everywhere", async () => {
        const page = await pages.open();
        await page.click("nav.tabs >> text=Help");
        expect(await page.locator(".help-panel h2").count()).toBe(9);
        expect(await text(page, ".help-table th >> nth=0")).toBe("Hold Ctrl+Super");
        expect(await text(page, ".help-table th >> nth=7")).toBe("Hold Ctrl+Shift");
        await engine(page, contractEvent("ready"));
        expect(await text(page, ".help-table th >> nth=2")).toBe("Ctrl+Alt+Space+S");
        expect(await text(page, ".help-table th >> nth=7")).toBe("Hold Ctrl+Shift");
        await engine(page, { ...contractEvent("config"), hotkey: "Ctrl+Alt", palette_hotkey: "Ctrl+Alt+P" });
        expect(await text(page, ".help-table th >> nth=0 >> kbd")).toBe("Ctrl+Alt");
        expect(await text(page, ".help-table th >> nth=3")).toBe("Ctrl+Alt+M");
        expect(await text(page, ".help-table th >> nth=7")).toBe("Hold Ctrl+Alt+P");
        expect(await text(page, ".help-panel .note.path")).toBe("https://cloud.zorvik.dev/cleanup");
        await shot(page, "help");
    });

    it("keeps a space between every link, key or emphasis and the words around it", async () => {
        const page = await pages.open();
        await page.click("nav.tabs >> text=Help");
        const glued = await page.evaluate(() => {
            const out: string[] = [];
            for (const block of Array.from(
                document.querySelectorAll(".help-panel p, .help-panel li, .help-panel td"),
            )) {
                const kids = Array.from(block.childNodes);
                kids.forEach((k, i) => {
                    if (k.nodeType !== Node.ELEMENT_NODE) return;
                    const after = kids[i + 1]?.textContent ?? "";
                    const before = kids[i - 1]?.textContent ?? "";
                    const own = k.textContent ?? "";
                    if (/\w$/.test(own) && /^\w/.test(after)) out.push(own + "|" + after.slice(0, 20));
                    if (/\w$/.test(before) && /^\w/.test(own)) out.push(before.slice(-20) + "|" + own);
                });
            }
            return out;
        });
        expect(glued).toEqual([]);
        expect(await page.locator(".help-panel").allInnerTexts()).toContainEqual(
            expect.stringContaining("Settings → Cleanup holds the other two choices."),
        );
    });

    it("reads and copies a drawn symbol as its character, in the words around it", async () => {
        const page = await pages.open();
        await page.click("nav.tabs >> text=Help");
        const drawings = await page.evaluate(
            (read) =>
                (new Function("return " + read)() as typeof drawnSymbolReadings)(document.querySelector(".help")!),
            drawnSymbolReadings.toString(),
        );
        expect(drawings.map((d) => d.around)).toContain("(or its ✕) dismis");
        const read = (await page.locator(".help").ariaSnapshot()).replace(/\s+/g, " ");
        for (const { written, copied, around } of drawings) {
            expect(copied).toBe(written);
            expect(read).toContain(around);
        }
    });

    it("reads each of the guide's fixed sentences whole", async () => {
        const page = await pages.open();
        await page.click("nav.tabs >> text=Help");
        const shown = (await page.locator(".help").innerText()).replace(/\s+/g, " ");
        expect(HELP_AS_WRITTEN.filter((s) => !shown.includes(s))).toEqual([]);
    });
});

describe("dictionary tab", () => {
    it("draws the engine's file and sends small edits", async () => {
        const page = await readyWindow("Dictionary");
        expect(await text(page, "p.note")).toBe("Waiting for the core…");
        await engine(page, contractEvent("dictionary"));
        expect(await page.locator(".dict-head h2").allInnerTexts()).toEqual([
            "Words to expect",
            "Vocabulary libraries",
            "Fixes",
            "Filler words",
        ]);
        expect(await page.locator(".dict-row .dict-badge").count()).toBe(1);
        expect(await text(page, ".dict-badge")).toBe("past the 60-word limit");
        // known through an enabled library
        await page.fill("input[placeholder='Word or phrase']", "Helm");
        expect(await page.locator(".dict-add button >> nth=0").isDisabled()).toBe(true);
        expect(await page.locator("text=Zorvik already knows Helm.").count()).toBe(1);
        await page.fill("input[placeholder='Word or phrase']", "x".repeat(41));
        expect(await page.locator("text=That is 41 characters.").count()).toBe(1);
        await page.fill("input[placeholder='Word or phrase']", "kubectl");
        await page.fill("input[placeholder='optional']", "cube control");
        await page.press("input[placeholder='optional']", "Enter");
        expect((await sent(page)).at(-1)).toEqual({
            type: "edit_dictionary",
            edits: [
                { op: "add_vocabulary", term: "kubectl" },
                { op: "set_replacement", from: "cube control", to: "kubectl" },
            ],
        });
        expect(await page.locator(".dict-followup").count()).toBe(0);
        expect(await page.locator("input[placeholder='Word or phrase']").isDisabled()).toBe(true); // pending
        await engine(page, contractEvent("dictionary"));
        expect(await page.locator("input[placeholder='Word or phrase']").isEnabled()).toBe(true);

        await page.fill("input[placeholder='Word or phrase']", "Terraform2");
        await page.click(".dict-add button >> nth=0");
        const d = contractEvent("dictionary") as unknown as { view: { vocabulary: unknown[] } };
        await engine(page, {
            ...d,
            view: { ...d.view, vocabulary: [...d.view.vocabulary, { term: "Terraform2", in_prompt: false }] },
        });
        expect(await text(page, ".dict-followup b")).toBe("Terraform2");
        await page.click(".dict-followup button >> nth=0");
        expect(await page.locator(".dict-fix").count()).toBe(1);

        await page.click("button.dict-word >> nth=0");
        await page.fill("input.dict-word", "Kubernetes");
        await page.press("input.dict-word", "Enter");
        expect((await sent(page)).at(-1)?.edits).toEqual([{ op: "add_vocabulary", term: "Terraform2" }]);
        await page.fill(".dict-fix input", "terra form two");
        await page.press(".dict-fix input", "Enter");
        expect((await sent(page)).at(-1)?.edits).toEqual([
            { op: "set_replacement", from: "terra form two", to: "Terraform2" },
        ]);
        expect(await page.locator(".dict-fix").count()).toBe(0);
        expect(await page.locator(".dict-followup").count()).toBe(0);
        await engine(page, contractEvent("dictionary"));
        await page.click(".dict-chip-x");
        expect((await sent(page)).at(-1)?.edits).toEqual([{ op: "remove_filler", word: "basically" }]);
        await engine(page, contractEvent("dictionary"));
        await page.click(".pack-toggle input");
        expect((await sent(page)).at(-1)?.edits).toEqual([{ op: "set_pack_enabled", pack: "devops", enabled: false }]);
        expect(await page.isChecked(".pack-toggle input")).toBe(true); // until the engine says otherwise
        await engine(page, { type: "error", message: "dictionary: could not write the file" });
        await shot(page, "dictionary");
    });

    it("an engine refusal shows at the top without its prefix; a failed send shows the shell's text", async () => {
        const page = await readyWindow("Dictionary");
        await engine(page, contractEvent("dictionary"));
        await page.fill("input[placeholder='basically']", "like");
        await page.press("input[placeholder='basically']", "Enter");
        await engine(page, { type: "error", message: "dictionary: the file changed on disk; reload it first" });
        expect(await text(page, ".dict-error")).toBe("the file changed on disk; reload it first");
        await failCommand(page, "core_command", "core is not running");
        await page.fill("input[placeholder='basically']", "so");
        await page.press("input[placeholder='basically']", "Enter");
        await page.waitForFunction(() => document.querySelector(".dict-error")?.textContent === "core is not running");
        expect(await page.locator("input[placeholder='basically']").isEnabled()).toBe(true);
    });

    it("the raw editor: default text, save only after typing, a refused save keeps the typing", async () => {
        const page = await readyWindow("Dictionary");
        await engine(page, { ...contractEvent("dictionary"), text: "" });
        await page.click(".dict-raw summary");
        const area = page.locator(".dict-raw textarea");
        expect((await area.inputValue()).split("\n")[0]).toBe(
            "# Zorvik user dictionary. The panels above edit this file without disturbing your comments.",
        );
        expect(await page.locator(".dict-raw button.primary").isDisabled()).toBe(true);
        await area.fill("vocabulary = [");
        await page.click(".dict-raw button.primary");
        expect((await sent(page)).at(-1)).toEqual({ type: "set_dictionary", text: "vocabulary = [" });
        await engine(page, { type: "error", message: "dictionary: line 1: unterminated array" });
        expect(await area.inputValue()).toBe("vocabulary = [");
        expect(await page.locator(".dict-raw button.primary").isEnabled()).toBe(true);
        // an edit from the panels does not overwrite unsaved typing
        await engine(page, contractEvent("dictionary"));
        expect(await area.inputValue()).toBe("vocabulary = [");
        await shot(page, "dictionary-raw");
        // a save the engine confirms clears the mark, and typing afterwards is kept
        await area.fill('vocabulary = ["A"]\n');
        await page.click(".dict-raw button.primary");
        await engine(page, { ...contractEvent("dictionary"), text: 'vocabulary = ["A"]\n' });
        expect(await page.locator(".dict-raw button.primary").isDisabled()).toBe(true);
        await area.type("# more");
        expect(await area.inputValue()).toBe('vocabulary = ["A"]\n# more');
        expect(await page.locator(".dict-raw button.primary").isEnabled()).toBe(true);
    });

    it("a file the editors may not touch disables the lists but not the raw editor", async () => {
        const page = await readyWindow("Dictionary");
        const d = contractEvent("dictionary") as unknown as { view: Record<string, unknown> };
        await engine(page, { ...d, view: { ...d.view, editable: false, reason: "it uses inline tables" } });
        expect(await text(page, ".dict > p.warn")).toBe(
            "The list editors are off for this file: it uses inline tables. Everything still works — use Edit the file directly at the bottom of this page.",
        );
        expect(await page.locator("input[placeholder='Word or phrase']").isDisabled()).toBe(true);
        await page.click(".dict-raw summary");
        expect(await page.locator(".dict-raw textarea").isEditable()).toBe(true);
    });
});
