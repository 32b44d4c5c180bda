// The pick overlay's rules: where the outline goes, what its label says, and the one-line
// description of what was drawn that the shell keeps in its pick log.

export const PICK_LABEL_ROOM = 26;
export const PICK_LABEL_MAX_WIDTH = 420;

export interface PickHover {
    x: number;
    y: number;
    w: number;
    h: number;
    name: string;
    role: string;
}

export interface PickState {
    active: boolean;
    hover: PickHover | null;
}

export const NO_PICK: PickState = { active: false, hover: null };

export function readPickState(v: unknown): PickState {
    if (!v || typeof v !== "object") return NO_PICK;
    const o = v as { active?: unknown; hover?: unknown };
    const h = o.hover as Partial<PickHover> | null | undefined;
    const num = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);
    const hover =
        h && typeof h === "object"
            ? {
                  x: num(h.x),
                  y: num(h.y),
                  w: num(h.w),
                  h: num(h.h),
                  name: typeof h.name === "string" ? h.name : "",
                  role: typeof h.role === "string" ? h.role : "",
              }
            : null;
    return { active: o.active === true, hover };
}

export interface PickBox {
    left: number;
    top: number;
    width: number;
    height: number;
}

/** The outline in page pixels: physical pixels divided by the device pixel ratio (0 counts as 1). */
export function pickBox(h: PickHover, dpr: number): PickBox {
    const r = dpr > 0 && Number.isFinite(dpr) ? dpr : 1;
    return { left: h.x / r, top: h.y / r, width: h.w / r, height: h.h / r };
}

export function pickLabel(h: PickHover): string {
    return [h.name.trim(), h.role, h.w + "×" + h.h].filter((p) => p !== "").join(" · ");
}

export function pickDescription(state: PickState, dpr: number): string {
    if (!state.active) return "drew nothing — no pick running";
    if (!state.hover) return "drew hint bar only — pick active, no element resolved yet";
    const r = dpr > 0 && Number.isFinite(dpr) ? dpr : 1;
    const b = pickBox(state.hover, r);
    const n = (v: number) => Math.floor(v + 0.5);
    return (
        "drew box " +
        n(b.left) +
        "," +
        n(b.top) +
        " " +
        n(b.width) +
        "x" +
        n(b.height) +
        " css (dpr " +
        r +
        ") label " +
        JSON.stringify(pickLabel(state.hover)) +
        " + hint bar"
    );
}
