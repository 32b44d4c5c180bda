import { describe, expect, it } from "vitest";
import {
    addVocabularyEdits,
    DEFAULT_DICTIONARY_TEXT,
    dictionaryErrorText,
    libraryCounts,
    renameEdit,
    termStatus,
} from "../../src/dictionary/model";
import {
    initialMeetings,
    isFinalizing,
    isRecording,
    meetingsOnEvent,
    noteBlocks,
    speakerClass,
    speakerLabel,
    formatMeetingTime,
} from "../../src/meetings/model";
import type { DictionaryView } from "../../src/shared/engine";
import { formatDuration } from "../../src/shared/meter";
import { contractEvent } from "../contract";

const view = (over: Partial<DictionaryView> = {}): DictionaryView => ({
    ...(contractEvent("dictionary").view as DictionaryView),
    ...over,
});

describe("dictionary page rules", () => {
    it("a term of exactly the limit can be added; one more character cannot", () => {
        const v = view({ max_term_chars: 5 });
        expect(termStatus("  héllo ", v)).toEqual({ term: "héllo", tooLong: false, known: false });
        expect(termStatus("héllo!", v).tooLong).toBe(true);
    });

    it("a word of an enabled library is known, of a disabled one not; own words are known exactly", () => {
        const v = view();
        expect(termStatus("Helm", v).known).toBe(true);
        expect(termStatus("helm", v).known).toBe(false);
        expect(termStatus("Kubernetes", v).known).toBe(true);
        const off = view({ packs: v.packs.map((p) => ({ ...p, enabled: false })) });
        expect(termStatus("Helm", off).known).toBe(false);
        expect(termStatus("   ", v).known).toBe(false);
    });

    it("adding with a heard-as text sends the word first, then the fix", () => {
        expect(addVocabularyEdits("kubectl", " cube control ")).toEqual([
            { op: "add_vocabulary", term: "kubectl" },
            { op: "set_replacement", from: "cube control", to: "kubectl" },
        ]);
        expect(addVocabularyEdits("kubectl", "  ")).toEqual([{ op: "add_vocabulary", term: "kubectl" }]);
    });

    it("renaming to itself or to blanks sends nothing", () => {
        expect(renameEdit("Zorvik", " Zorvik ")).toBeNull();
        expect(renameEdit("Zorvik", "   ")).toBeNull();
        expect(renameEdit("Zorvik", "Zorvic")).toEqual({ op: "rename_vocabulary", from: "Zorvik", to: "Zorvic" });
    });

    it("with prompt_cap 10 and 12 own words, the libraries get none of the prompt", () => {
        const words = Array.from({ length: 12 }, (_, i) => ({ term: "w" + i, in_prompt: i < 10 }));
        expect(libraryCounts(view({ prompt_cap: 10, vocabulary: words }))).toEqual({
            enabled: 1,
            words: 2,
            room: 0,
            inPrompt: 0,
        });
        expect(libraryCounts(view({ prompt_cap: 60 })).inPrompt).toBe(2);
    });

    it("the default text has 17 lines and a final line break; errors lose their prefix", () => {
        expect(DEFAULT_DICTIONARY_TEXT.split("\n")).toHaveLength(18);
        expect(DEFAULT_DICTIONARY_TEXT.endsWith("extra_fillers = []\n")).toBe(true);
        expect(dictionaryErrorText("dictionary:   line 3: expected a value")).toBe("line 3: expected a value");
    });
});

describe("meetings page rules", () => {
    it.each([
        ["me", "meeting-speaker meeting-speaker-me", "Me"],
        ["them", "meeting-speaker meeting-speaker-them", "Them"],
        ["them2", "meeting-speaker meeting-speaker-them", "Them2"],
        ["guest", "meeting-speaker", "Guest"],
    ])("speaker %s", (s, cls, label) => {
        expect(speakerClass(s)).toBe(cls);
        expect(speakerLabel(s)).toBe(label);
    });

    it("turn stamps", () => {
        expect(formatDuration(3725.4)).toBe("1:02:05");
        expect(formatDuration(65)).toBe("1:05");
    });

    it("notes: comments and blank lines go, headings and items stay", () => {
        const text = "<!-- generated -->\n## Decisions\n- ship it\n\n- test it\n\n# kept *as is*";
        expect(noteBlocks(text)).toEqual([
            { kind: "heading", text: "Decisions" },
            { kind: "item", text: "• ship it" },
            { kind: "item", text: "• test it" },
            { kind: "para", text: "# kept *as is*" },
        ]);
    });

    it("an unreadable time is shown as given", () => {
        expect(formatMeetingTime("yesterday")).toBe("yesterday");
        expect(formatMeetingTime("2026-12-01T09:00:00Z")).not.toBe("2026-12-01T09:00:00Z");
    });

    it("events move the page: live phases, stop reloads, notes end generating, refusals", () => {
        let s = initialMeetings;
        let fx;
        [s] = meetingsOnEvent(s, contractEvent("meetings"));
        expect(s.sessions).toHaveLength(2);
        [s] = meetingsOnEvent(s, contractEvent("meeting", 1));
        expect(isRecording(s.live)).toBe(true);
        [s] = meetingsOnEvent(s, contractEvent("meeting", 2));
        expect(isFinalizing(s.live)).toBe(true);
        [s, fx] = meetingsOnEvent(s, contractEvent("meeting", 3));
        expect(s.live).toBeNull();
        expect(fx).toEqual({ refresh: true, getMeeting: "/home/u/.zorvik/meetings/2026-12-01" });
        [s] = meetingsOnEvent({ ...s, generating: "/d" }, { type: "error", message: "notes: no endpoint" });
        expect(s.generating).toBeNull();
        expect(s.refusal).toBe("notes: no endpoint");
        [s] = meetingsOnEvent(s, { type: "error", message: "meeting: already recording" });
        expect(s.refusal).toBe("meeting: already recording");
        [s] = meetingsOnEvent(s, { type: "error", message: "dictionary: x" });
        expect(s.refusal).toBe("meeting: already recording");
        [s, fx] = meetingsOnEvent({ ...s, generating: "/d" }, contractEvent("meeting_notes"));
        expect(s.generating).toBeNull();
        expect(fx.refresh).toBe(true);
        [s] = meetingsOnEvent(s, contractEvent("meeting_transcript"));
        expect(s.views["/home/u/.zorvik/meetings/2026-12-01"].turns).toHaveLength(2);
    });
});
