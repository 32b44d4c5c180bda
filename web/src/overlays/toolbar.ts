// The palette toolbar's logic: its entries, where each stands on the fan, and what a click runs.
import { invoke } from "../bridge";
import { sendCore } from "../shared/core";

export interface ToolbarEntry {
    id: string;
    label: string;
    key: string;
    icon: string;
}

export const TOOLBAR_BUILTINS = ["selection", "grab", "annotate", "element", "finish"] as const;
export const TOOLBAR_DEFAULT_ENTRIES: ToolbarEntry[] = [
    { id: "selection", label: "Text", key: "T", icon: "" },
    { id: "grab", label: "Grab", key: "S", icon: "" },
    { id: "annotate", label: "Annotate", key: "A", icon: "" },
    { id: "element", label: "Element", key: "E", icon: "" },
    { id: "finish", label: "Finish", key: "", icon: "" },
];
export const TOOLBAR_EXPIRE_MS = 6000;
export const TOOLBAR_RECHECK_MS = 1000;
export const TOOLBAR_FOLD_MS = 170;
export const FAN_RADIUS = 92;
export const FAN_MAX = 8;
export const FAN_CENTRE = { x: 170, y: 144 };

/** Angles in degrees of n entries, from 162 down to 18 in equal steps; one entry stands at 90. */
export function fanAngles(n: number): number[] {
    if (n <= 1) return [90];
    return Array.from({ length: n }, (_, i) => 162 - (i * 144) / (n - 1));
}

/** Where entry i of n stands (its centre), in the stage's pixels. */
export function fanPoint(angle: number): { left: number; top: number } {
    const a = (angle * Math.PI) / 180;
    return { left: FAN_CENTRE.x + FAN_RADIUS * Math.cos(a), top: FAN_CENTRE.y - FAN_RADIUS * Math.sin(a) };
}

export function isImagePath(icon: string): boolean {
    return icon.includes("/") || icon.includes("\\") || /\.(svg|png|jpe?g|gif|webp|ico)$/i.test(icon);
}

/** Reads a toolbar event's entries; nothing when it carries none. */
export function entriesOf(actions: unknown): ToolbarEntry[] | null {
    if (!Array.isArray(actions) || actions.length === 0) return null;
    const out: ToolbarEntry[] = [];
    for (const a of actions) {
        if (!a || typeof a !== "object") continue;
        const r = a as Record<string, unknown>;
        if (typeof r.id !== "string") continue;
        const s = (v: unknown) => (typeof v === "string" ? v : "");
        out.push({ id: r.id, label: s(r.label), key: s(r.key), icon: s(r.icon) });
    }
    return out.length ? out : null;
}

/** What a click on an entry runs, once the toolbar is hidden. */
export function runEntry(id: string): Promise<unknown> {
    switch (id) {
        case "selection":
            return sendCore({ type: "free_selection" });
        case "grab":
            return invoke("capture_start", { quick: true });
        case "annotate":
            return invoke("capture_start", { quick: false });
        case "element":
            return invoke("pick_start");
        case "finish":
            return sendCore({ type: "free_toggle" });
        default:
            return sendCore({ type: "custom_action", id });
    }
}

export function toolbarReport(line: string): void {
    invoke("hud_report", { line: "toolbar " + line }).catch(() => {});
}
