// Leading the user to a section of the settings page from anywhere in the main window: the
// window switches to the Settings tab, then the section is scrolled to the top and focused.
import type { JSX } from "preact";
import { SymbolText } from "./glyph";

export const OPEN_SECTION_EVENT = "zorvik:open-settings-section";

export type SettingsSectionId = "cloud" | "dictation" | "surfaces" | "integrations" | "advanced";

export function openSettingsSection(id: SettingsSectionId): void {
    document.dispatchEvent(new CustomEvent(OPEN_SECTION_EVENT, { detail: id }));
}

/** The manage-account operation: the account section of the settings page. */
export function openManageAccount(): void {
    openSettingsSection("cloud");
}

/** Scrolls a settings section into view and focuses it once it is on the page (bounded wait). */
export function revealSection(id: string, triesLeft = 60): void {
    const el = document.getElementById("settings-" + id);
    if (!el) {
        if (triesLeft > 0) requestAnimationFrame(() => revealSection(id, triesLeft - 1));
        return;
    }
    el.scrollIntoView({ block: "start" });
    el.focus({ preventScroll: true });
}

/** Texts that point to a settings section, and the section each lands on. */
export const SETTINGS_POINTERS: [string, SettingsSectionId][] = [
    ["Settings → Cleanup", "cloud"],
    ["Settings → Custom buttons", "surfaces"],
    ["Settings → Disabled apps", "integrations"],
    ["Settings → Hotkey", "dictation"],
    ["Settings → Integrations", "integrations"],
    ["Settings → Microphone", "dictation"],
    ["Settings → Speech model", "dictation"],
    ["Settings › Account", "cloud"],
];

/** A text with each settings pointer in it turned into a link to its section. */
export function PointerText({ text }: { text: string }) {
    const parts: (string | JSX.Element)[] = [];
    let rest = text;
    for (;;) {
        let best: { at: number; phrase: string; id: SettingsSectionId } | null = null;
        for (const [phrase, id] of SETTINGS_POINTERS) {
            const at = rest.indexOf(phrase);
            if (at >= 0 && (best === null || at < best.at)) best = { at, phrase, id };
        }
        if (!best) break;
        const { at, phrase, id } = best;
        if (at > 0) parts.push(<SymbolText text={rest.slice(0, at)} key={parts.length} />);
        parts.push(
            <button type="button" class="link" key={parts.length} onClick={() => openSettingsSection(id)}>
                <SymbolText text={phrase} />
            </button>,
        );
        rest = rest.slice(at + phrase.length);
    }
    if (rest) parts.push(<SymbolText text={rest} key={parts.length} />);
    return <>{parts}</>;
}
