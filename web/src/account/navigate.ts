// Leading the user to a section of the settings page from anywhere in the main window: the
// window switches to the Settings tab, then the section is scrolled to the top and focused.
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
