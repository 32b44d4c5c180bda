import { describe, expect, it } from "vitest";
import {
    clampColumn,
    loadColumn,
    noteTitle,
    relativeAge,
    SCRATCHPAD_SAVE_DELAY_MS,
    ScratchpadModel,
    type NoteRecord,
} from "../../src/scratchpad/model";

/** A model on a hand-driven timer whose engine commands are kept; `refuse` makes sends fail. */
function harness() {
    const sent: Record<string, unknown>[] = [];
    let timer: { fn: () => void; ms: number } | null = null;
    const h = {
        sent,
        refuse: null as string | null,
        fire() {
            const t = timer;
            timer = null;
            t?.fn();
        },
        get timerMs() {
            return timer?.ms ?? null;
        },
        model: null as unknown as ScratchpadModel,
    };
    h.model = new ScratchpadModel({
        send: (c) => {
            if (h.refuse !== null) return Promise.reject(h.refuse);
            sent.push(c);
            return Promise.resolve();
        },
        setTimer: (fn, ms) => (timer = { fn, ms }),
        clearTimer: () => (timer = null),
    });
    return h;
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const saves = (h: ReturnType<typeof harness>) => h.sent.filter((c) => c.type === "save_note");
const note = (path: string, text: string): NoteRecord => ({ at: "2026-12-01T11:00:00Z", path, text, truncated: false });

describe("scratchpad saving", () => {
    it("saves a new note after the pause without a path, then with the path the engine gave it", () => {
        const h = harness();
        h.model.edit("Call Ann");
        expect(h.timerMs).toBe(SCRATCHPAD_SAVE_DELAY_MS);
        h.fire();
        expect(saves(h)).toEqual([{ type: "save_note", text: "Call Ann" }]);
        expect(h.model.status.value).toBe("Saving…");
        h.model.onEvent({ type: "note_saved", note: note("/n/b.md", "Call Ann") });
        expect(h.model.open.value.path).toBe("/n/b.md");
        expect(h.model.notes.value[0].path).toBe("/n/b.md");
        h.model.edit("Call Ann today");
        h.fire();
        expect(saves(h).at(-1)).toEqual({ type: "save_note", path: "/n/b.md", text: "Call Ann today" });
        // unchanged: nothing more
        h.model.flush();
        expect(saves(h).length).toBe(2);
    });

    it("never saves a new note of blanks", () => {
        const h = harness();
        h.model.edit("   \n ");
        h.fire();
        expect(saves(h)).toEqual([]);
    });

    it("a save answered after the user began another new note does not give that note the old path", () => {
        const h = harness();
        h.model.edit("first note");
        h.model.newNote(); // flushes "first note", then starts empty
        h.model.edit("second note");
        h.model.onEvent({ type: "note_saved", note: note("/n/first.md", "first note") });
        expect(h.model.open.value.path).toBeNull();
        h.fire();
        expect(saves(h).at(-1)).toEqual({ type: "save_note", text: "second note" });
        h.model.onEvent({ type: "note_saved", note: note("/n/second.md", "second note") });
        expect(h.model.open.value.path).toBe("/n/second.md");
    });

    it("opening a note saves pending edits first and applies only the reply for the open note", () => {
        const h = harness();
        h.model.onEvent({ type: "history", notes: [note("/n/a.md", "alpha"), note("/n/b.md", "beta")] });
        h.model.openNote(h.model.notes.value[0]);
        h.model.onEvent({ type: "note_body", note: note("/n/a.md", "alpha full") });
        h.model.edit("alpha edited");
        h.model.openNote(h.model.notes.value[1]);
        expect(h.sent.map((c) => c.type)).toEqual(["get_note", "save_note", "get_note"]);
        expect(h.model.open.value.truncated).toBe(true);
        // a late reply for the note the user left is ignored
        h.model.onEvent({ type: "note_body", note: note("/n/a.md", "alpha again") });
        expect(h.model.open.value.text).toBe("beta");
        h.model.onEvent({ type: "note_body", note: { ...note("/n/b.md", "beta…"), truncated: true } });
        expect(h.model.open.value).toEqual({ path: "/n/b.md", text: "beta…", truncated: true });
        expect(h.model.status.value).toBe(
            "This note is too long to edit here — it is shown in part and will not be saved.",
        );
        h.model.edit("beta changed");
        h.fire();
        expect(saves(h).length).toBe(1);
    });

    it("a refused save keeps the text and tries again at the next flush", async () => {
        const h = harness();
        h.refuse = "core is not running";
        h.model.edit("keep me");
        h.fire();
        await flush();
        expect(h.model.status.value).toBe("Could not save: core is not running");
        h.refuse = null;
        h.model.flush();
        expect(saves(h)).toEqual([{ type: "save_note", text: "keep me" }]);
        // the engine refusing it: the status shows its words and the next flush saves again
        h.model.onEvent({ type: "error", message: "note: disk full" });
        expect(h.model.status.value).toBe("disk full");
        h.model.flush();
        expect(saves(h).length).toBe(2);
    });
});

describe("scratchpad deleting and engine errors", () => {
    it("deleting the open note empties the editor without saving, and reports the bin", () => {
        const h = harness();
        h.model.onEvent({ type: "history", notes: [note("/n/a.md", "alpha")] });
        h.model.openNote(h.model.notes.value[0]);
        h.model.onEvent({ type: "note_body", note: note("/n/a.md", "alpha") });
        h.model.edit("alpha but changed");
        h.model.deleteNote("/n/a.md");
        expect(h.model.open.value).toEqual({ path: null, text: "", truncated: false });
        expect(saves(h)).toEqual([]);
        h.model.onEvent({ type: "deleted", what: "note", path: "/n/a.md", recycled: true });
        expect(h.model.status.value).toBe("Moved that note to the trash. You can put it back from there.");
        expect(h.sent.at(-1)).toEqual({ type: "get_history", limit: 50 });
    });

    it("all notes cleared elsewhere empties the editor; a delete refusal and an open failure say why", () => {
        const h = harness();
        h.model.edit("draft");
        h.model.onEvent({ type: "deleted", what: "notes", path: "/n", recycled: true });
        expect(h.model.open.value.text).toBe("");
        h.model.deleteNote("/n/x.md");
        h.model.onEvent({ type: "error", message: "delete: it is locked " });
        expect(h.model.status.value).toBe("Could not delete: it is locked");
        h.model.openNote(note("/n/y.md", "why"));
        h.model.onEvent({ type: "error", message: "note: not found" });
        expect(h.model.status.value).toBe("Could not open: not found");
        // neither a save nor an open pending: ignored
        h.model.onEvent({ type: "error", message: "note: stray" });
        expect(h.model.status.value).toBe("Could not open: not found");
    });
});

describe("scratchpad texts", () => {
    it.each([
        [500, 600, 360],
        [500, 400, 220],
        [10, 900, 140],
        [Number.NaN, 900, 184],
        [200.4, 900, 200],
    ])("width %d in a window %d wide is %d", (v, w, want) => {
        expect(clampColumn(v, w)).toBe(want);
    });

    it("reads the stored width, falling back to the default", () => {
        expect(loadColumn({ getItem: () => "500" }, 600)).toBe(360);
        expect(loadColumn({ getItem: () => "wide" }, 600)).toBe(184);
        expect(loadColumn({ getItem: () => null }, 600)).toBe(184);
        expect(
            loadColumn(
                {
                    getItem: () => {
                        throw new Error("denied");
                    },
                },
                600,
            ),
        ).toBe(184);
    });

    it("titles a note by its first line with text", () => {
        expect(noteTitle("\n  \n  Buy milk  \nand eggs")).toBe("Buy milk");
        expect(noteTitle("  \n\t")).toBe("Empty note");
        expect(noteTitle("x".repeat(61))).toBe("x".repeat(59) + "…");
        expect(noteTitle("x".repeat(60))).toBe("x".repeat(60));
    });

    const now = Date.parse("2026-12-15T10:00:00Z");
    it.each([
        [59, "just now"],
        [60, "1 minute ago"],
        [90, "2 minutes ago"],
        [3600 * 5, "5 hours ago"],
        [86400 * 3, "3 days ago"],
        [86400 * 65, "2 months ago"],
        [86400 * 800, "2 years ago"],
    ])("%i seconds ago reads %s", (s, want) => {
        expect(relativeAge(new Date(now - s * 1000).toISOString(), now)).toBe(want);
    });

    it("keeps an unreadable time as it is", () => {
        expect(relativeAge("", now)).toBe("undated");
        expect(relativeAge("yesterday", now)).toBe("yesterday");
    });
});
