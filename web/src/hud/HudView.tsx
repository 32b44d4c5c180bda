export function HudView() {
    return null;
}
