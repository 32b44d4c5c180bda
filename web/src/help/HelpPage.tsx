export function HelpPage(_: { hotkey: string; paletteHotkey: string }) {
    return null;
}
