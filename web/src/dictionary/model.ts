// What the dictionary page computes from the engine's view of the file.
import type { DictionaryView } from "../shared/engine";

export const DEFAULT_DICTIONARY_TEXT = [
    "# Zorvik user dictionary. The panels above edit this file without disturbing your comments.",
    "",
    "# Which built-in libraries are on. The toggles above write this line.",
    'packs = ["developer"]',
    "",
    "# Biases the recogniser BEFORE it decodes. A nudge, not a guarantee.",
    "vocabulary = [",
    '  "Zorvik",',
    "]",
    "",
    "# Exact, whole-word, applied AFTER decoding. This one always wins.",
    "[[replacements]]",
    'from = "zorvig"',
    'to = "Zorvik"',
    "",
    '# Your own filler words, stripped like "um" and "uh".',
    "extra_fillers = []",
    "",
].join("\n");

export type Edit =
    | { op: "add_vocabulary"; term: string }
    | { op: "rename_vocabulary"; from: string; to: string }
    | { op: "remove_vocabulary"; term: string }
    | { op: "set_replacement"; from: string; to: string }
    | { op: "remove_replacement"; from: string }
    | { op: "add_filler"; word: string }
    | { op: "remove_filler"; word: string }
    | { op: "set_pack_enabled"; pack: string; enabled: boolean };

/** Length in characters (Unicode scalar values), as the engine counts a term. */
export function charCount(s: string): number {
    return [...s].length;
}

export interface TermStatus {
    term: string;
    tooLong: boolean;
    known: boolean;
}

export function termStatus(input: string, view: DictionaryView): TermStatus {
    const term = input.trim();
    const tooLong = charCount(term) > view.max_term_chars;
    const known =
        term !== "" &&
        (view.vocabulary.some((v) => v.term === term) || view.packs.some((p) => p.enabled && p.words.includes(term)));
    return { term, tooLong, known };
}

/** The edits of the vocabulary panel's Add: the word, and an exact fix when a heard-as text is given. */
export function addVocabularyEdits(term: string, heardInput: string): Edit[] {
    const heard = heardInput.trim();
    if (heard === "") return [{ op: "add_vocabulary", term }];
    return [
        { op: "add_vocabulary", term },
        { op: "set_replacement", from: heard, to: term },
    ];
}

export interface LibraryCounts {
    enabled: number;
    words: number;
    room: number;
    inPrompt: number;
}

export function libraryCounts(view: DictionaryView): LibraryCounts {
    const enabled = view.packs.filter((p) => p.enabled);
    const words = enabled.reduce((n, p) => n + p.words.length, 0);
    const room = Math.max(0, view.prompt_cap - view.vocabulary.length);
    return { enabled: enabled.length, words, room, inPrompt: Math.min(words, room) };
}

/** The rename a committed word field sends, or nothing when it is blank or unchanged. */
export function renameEdit(from: string, input: string): Edit | null {
    const to = input.trim();
    if (to === "" || to === from) return null;
    return { op: "rename_vocabulary", from, to };
}

/** The text a dictionary error shows: without its area prefix and the blanks after it. */
export function dictionaryErrorText(message: string): string {
    return message.replace(/^dictionary:\s*/, "");
}
