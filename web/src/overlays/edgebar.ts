// The edge bar's logic: its discs, which are visible, and the shape it asks the shell for.
import type { ConfigEvent } from "../shared/engine";
import { controlsVisible, isControlVisible, modeKeyOf } from "../shared/core";

export const BAR_CLOSE_DELAY_MS = 120;
export const BAR_CLOSE_ANIM_MS = 150;

export interface BarFlags {
    finishing: boolean;
    meeting: boolean;
    recording: boolean;
}

export interface BarItem {
    id: string;
    control?: string;
    /** The mode whose key the tooltip shows; "chord" shows the dictation chord itself. */
    chord?: string;
    label: (f: BarFlags) => string;
    on?: (f: BarFlags) => boolean;
    disabled?: (f: BarFlags) => boolean;
}

export const BAR_ITEMS: BarItem[] = [
    {
        id: "mic",
        control: "bar.dictate",
        chord: "chord",
        label: (f) => (f.finishing ? "Finishing the last recording" : "Dictate \u2014 or double-tap"),
        disabled: (f) => f.finishing,
    },
    { id: "scratchpad", control: "bar.scratchpad", label: () => "Scratchpad" },
    { id: "grab", control: "bar.grab", chord: "grab", label: () => "Screenshot \u2014 drag out a region" },
    {
        id: "meeting",
        control: "bar.meeting",
        chord: "meeting",
        label: (f) => (f.meeting ? "Stop the meeting \u2014 finalize the notes" : "Record a meeting"),
        on: (f) => f.meeting,
    },
    {
        id: "video",
        control: "bar.video",
        chord: "video",
        label: (f) => (f.recording ? "Stop recording the screen \u2014 save" : "Record the screen"),
        on: (f) => f.recording,
    },
    { id: "dictionary", control: "bar.dictionary", chord: "dictionary", label: () => "Dictionary \u2014 add a word" },
    { id: "translate", control: "bar.translate", chord: "translate", label: () => "Translate the selection" },
    { id: "usage", control: "bar.usage", chord: "usage", label: () => "Claude usage" },
    { id: "settings", label: () => "Settings" },
];

export const STRIP_ITEMS = [
    { id: "cancel", label: "Cancel \u2014 nothing is kept" },
    { id: "finish", label: "Finish \u2014 paste the note" },
] as const;

export function visibleBarItems(config: ConfigEvent | null): BarItem[] {
    const set = controlsVisible(config);
    return BAR_ITEMS.filter((i) => !i.control || isControlVisible(set, i.control));
}

export function edgeOf(v: unknown): "left" | "right" {
    return v === "left" ? "left" : "right";
}

export function barShape(inSession: boolean, expanded: boolean): "strip" | "column" | "pill" {
    return inSession ? "strip" : expanded ? "column" : "pill";
}

/** The chord shown in a disc's tooltip, or nothing. */
export function chordFor(item: BarItem, flags: BarFlags, chord: string, config: ConfigEvent | null): string {
    if (!item.chord) return "";
    if (item.chord === "chord") return flags.finishing ? "" : chord;
    const key = modeKeyOf(config, item.chord);
    return key ? chord + "+" + key : "";
}
