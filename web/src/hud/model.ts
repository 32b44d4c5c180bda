// The heads-up display's state machine: receipts, confirmations, the mode row, the toggle latch.
// Kept apart from the drawing so tests can drive it with fake timers.
import { computed, signal } from "@preact/signals";
import { type DesktopCommand, errorText, invoke, Subscriptions } from "../bridge";
import {
    type CoreLink,
    controlsVisible,
    discardNotice,
    type EngineCommand,
    type Notice,
    pendingModelNotice,
    sendCore,
} from "../shared/core";
import type { ButtonEntry, ConfigEvent, PermissionsEvent } from "../shared/engine";
import { isEvent } from "../shared/engine";

export const LATCH_MS = 1500;
export const RECEIPT_MS = 3500;
export const REF_CONFIRM_MS = 2500;
export const MODES_ON_LISTEN_MS = 5000;
export const MODES_AFTER_SHORT_MS = 4000;
export const MODES_LEAVE_MS = 600;
export const HUD_ERROR_PREFIXES = ["free: ", "translate: ", "usage: "] as const;
export const ARM_TIMEOUT_MS = 8000;
const LAYOUT_SETTLE_MS = 260;

export type HudAction = { desktop: DesktopCommand } | { engine: EngineCommand };

export interface HudMode {
    mode: string;
    icon: string;
    label: string;
}

export const HUD_MODES: HudMode[] = [
    { mode: "grab", icon: "▣", label: "Screenshot" },
    { mode: "free", icon: "✦", label: "Free mode" },
    { mode: "meeting", icon: "◉", label: "Meeting" },
    { mode: "video", icon: "▶", label: "Video" },
    { mode: "dictionary", icon: "Aa", label: "Dictionary" },
    { mode: "translate", icon: "文", label: "Translate" },
    { mode: "usage", icon: "◐", label: "Claude usage" },
];

export const REF_KIND_ICONS: Record<string, string> = { text: "✎", image: "▣", element: "⌖" };

export function hudModesFor(config: ConfigEvent | null): HudMode[] {
    if (!config || !Array.isArray(config.controls)) return HUD_MODES;
    const out: HudMode[] = [];
    for (const c of config.controls) {
        if (c.surface !== "hud" || !c.mode || c.hidden) continue;
        const m = HUD_MODES.find((x) => x.mode === c.mode);
        if (m) out.push(m);
    }
    return out;
}

export function paletteButtons(config: ConfigEvent | null): ButtonEntry[] {
    return (config?.buttons ?? []).filter((b) => !b.problem && Array.isArray(b.where) && b.where.includes("palette"));
}

export function shortReceipt(message: string): string {
    let text = message.trim();
    for (const prefix of HUD_ERROR_PREFIXES) if (text.startsWith(prefix)) text = text.slice(prefix.length);
    const chars = [...text];
    return chars.length > 44 ? chars.slice(0, 43).join("") + "…" : text;
}

export function buttonGlyph(icon: string, label: string): string {
    if (icon) {
        if (/[/\\]/.test(icon) || /\.(svg|png|jpe?g|gif|webp|ico)$/i.test(icon)) return "◈";
        return icon;
    }
    const first = [...label][0];
    return first ? first.toUpperCase() : "◈";
}

export function permissionNotice(p: PermissionsEvent | null): Notice | null {
    if (!p) return null;
    if (p.secure_input === true)
        return {
            short: "Password field — paste blocked",
            detail: "A password field has the keyboard (secure input), so macOS lets nothing be typed into it. Anything dictated goes to the clipboard instead; leave the field and press Cmd+V.",
        };
    if (p.accessibility === "missing" || p.tap === "grant_missing")
        return {
            short: "No Accessibility grant",
            detail: "Zorvik cannot see the keyboard, so the dictation hotkey does nothing. Switch Zorvik on in System Settings > Privacy & Security > Accessibility, then quit and reopen it — macOS only tells an app about a new grant when it starts.",
        };
    if (p.post_events === "missing")
        return {
            short: "Cannot paste — grant missing",
            detail: "Zorvik is not allowed to send keystrokes, so a transcript cannot reach your caret. It is put on the clipboard instead — press Cmd+V to place it. Switch Zorvik on in System Settings > Privacy & Security > Accessibility, then quit and reopen it.",
        };
    const mic = p.mic?.state;
    if (mic === "silent" && p.accessibility !== "not_required")
        return {
            short: "Microphone is silent — check the grant",
            detail: "The microphone opened but every sample was digital silence, which is what a denied microphone looks like on macOS — there is no error and no prompt. Check System Settings > Privacy & Security > Microphone, then quit and reopen Zorvik.",
        };
    if (mic === "silent")
        return {
            short: "Microphone is silent",
            detail: "The microphone opened but every sample was digital silence. Check that it is not muted and that the right device is selected in Settings.",
        };
    if (mic === "unavailable")
        return {
            short: "No microphone — dictation is off",
            detail: "The audio device would not open, so nothing can be recorded. Check that a microphone is connected and selected in Settings.",
        };
    return null;
}

export type Palette = "closed" | "open" | "pinned";

export interface Confirmation {
    n: number;
    kind: string;
    preview: string;
}

export function hudReport(line: string): void {
    invoke("hud_report", { line }).catch(() => {});
}

/** Measures the panel for the diagnostic layout line. */
export function geometryLine(
    phase: string,
    rowOpen: boolean,
    state: string,
    panel: HTMLElement,
    innerHeight: number,
): string {
    const box = panel.getBoundingClientRect();
    const rows: string[] = [];
    const clipped: string[] = [];
    for (const child of Array.from(panel.children) as HTMLElement[]) {
        const r = child.getBoundingClientRect();
        const name = child.classList[0] ?? child.tagName.toLowerCase();
        rows.push(name + ":" + Math.round(r.height));
        if (r.height > 0 && (r.bottom > box.bottom + 0.5 || r.top < box.top - 0.5)) clipped.push(name);
    }
    const clip =
        clipped.length > 0
            ? "CLIPPED-ROWS[" + clipped.join(",") + "]"
            : panel.scrollHeight > panel.clientHeight
              ? "CLIPPED-ROWS[content]"
              : "rows-fit";
    const viewport = box.bottom > innerHeight + 0.5 || box.top < -0.5 ? "PANEL-OUTSIDE-VIEWPORT" : "panel-inside";
    return (
        "hud geometry (" +
        phase +
        ", modes=" +
        (rowOpen ? "open" : "shut") +
        ", state=" +
        state +
        "): innerHeight=" +
        innerHeight +
        " panel=" +
        box.height +
        " rows=[" +
        rows.join(" ") +
        "] panelTop=" +
        Math.round(box.top) +
        " panelBottom=" +
        Math.round(box.bottom) +
        " scrollH=" +
        panel.scrollHeight +
        " clientH=" +
        panel.clientHeight +
        " " +
        clip +
        " " +
        viewport
    );
}

export class HudModel {
    readonly refCount = signal(0);
    readonly confirmation = signal<Confirmation | null>(null);
    readonly receipt = signal<Notice | null>(null);
    readonly meetingActive = signal(false);
    readonly recordingActive = signal(false);
    readonly palette = signal<Palette>("closed");
    readonly rowOpen = signal(false);
    readonly pointerInside = signal(false);
    /** Whether the toggle latch is held (a session toggle awaits the engine's answer). */
    readonly latched = signal(false);

    readonly hasModeRow = computed(
        () =>
            this.palette.value === "pinned" ||
            paletteButtons(this.link.config.value).length > 0 ||
            hudModesFor(this.link.config.value).length > 0,
    );
    readonly rowShown = computed(() => this.rowOpen.value && this.hasModeRow.value);

    /** The panel element, for the layout report. */
    panel: HTMLElement | null = null;

    private lastTooShort = -Infinity;
    private lastState = "idle";
    private subs = new Subscriptions();
    private rowTimer: ReturnType<typeof setTimeout> | null = null;
    private receiptTimer: ReturnType<typeof setTimeout> | null = null;
    private confirmTimer: ReturnType<typeof setTimeout> | null = null;
    private latchTimer: ReturnType<typeof setTimeout> | null = null;
    private layoutFrame: number | null = null;
    private layoutTimer: ReturnType<typeof setTimeout> | null = null;

    constructor(
        readonly link: CoreLink,
        private now: () => number = () => Date.now(),
    ) {}

    get state(): string {
        return this.link.state.value;
    }

    /** The warning shown when nothing else takes the label. */
    warning(): Notice | null {
        return permissionNotice(this.link.permissions.value) ?? pendingModelNotice(this.link.models.value);
    }

    open(): void {
        this.subs.listen("core://event", (p) => this.handle(p));
        this.subs.listen("hud://hold", () => this.openRow());
        this.subs.listen("core://recording", (p) => {
            this.recordingActive.value = p === true;
        });
        this.lastState = this.link.state.value;
        this.refCount.value = 0;
        this.confirmation.value = null;
        invoke("hud_rendered", { state: this.lastState }).catch(() => {});
    }

    close(): void {
        this.subs.close();
        for (const t of [this.rowTimer, this.receiptTimer, this.confirmTimer, this.latchTimer, this.layoutTimer]) {
            if (t !== null) clearTimeout(t);
        }
        if (this.layoutFrame !== null) cancelAnimationFrame(this.layoutFrame);
        this.latched.value = false;
    }

    handle(p: unknown): void {
        if (!isEvent(p)) return;
        // The engaged test reads the state this view last drew, which a state event has not yet moved.
        const engaged = this.lastState !== "idle";
        switch (p.type) {
            case "state":
                this.onState(String(p.state));
                return;
            case "discarded": {
                if (p.reason === "too_short") this.lastTooShort = this.now();
                if (!engaged) return;
                const notice = discardNotice(String(p.reason), p.raw);
                if (notice) {
                    hudReport("hud receipt: discarded (" + String(p.reason) + ")");
                    this.confirmation.value = null;
                    this.setReceipt(notice);
                }
                return;
            }
            case "palette": {
                const next: Palette = p.open === true ? (p.pinned === true ? "pinned" : "open") : "closed";
                this.setPalette(next, engaged);
                return;
            }
            case "meeting":
                this.meetingActive.value = p.phase !== "stopped";
                return;
            case "free":
                if (p.active === true) {
                    this.refCount.value = 0;
                    this.setConfirmation(null);
                    this.setReceipt(null);
                }
                return;
            case "free_ref":
                this.refCount.value = Number(p.n) || 0;
                this.setConfirmation({
                    n: Number(p.n) || 0,
                    kind: String(p.kind ?? ""),
                    preview: String(p.preview ?? ""),
                });
                this.setReceipt(null);
                return;
            case "insert_blocked":
                hudReport("hud receipt: insert blocked (" + String(p.reason) + ")");
                this.confirmation.value = null;
                // The engine refuses a password field before it touches the clipboard, so
                // the text is not there to paste by hand.
                this.setReceipt({
                    short:
                        p.reason === "secure_input"
                            ? "Password field — nothing was pasted"
                            : "Paste blocked — text is on the clipboard",
                    detail: String(p.message ?? ""),
                });
                return;
            case "error": {
                const message = String(p.message ?? "");
                if (!engaged || !HUD_ERROR_PREFIXES.some((x) => message.startsWith(x))) return;
                hudReport("hud receipt: " + message);
                this.confirmation.value = null;
                this.setReceipt({ short: shortReceipt(message), detail: message });
                return;
            }
        }
    }

    private onState(next: string): void {
        const prev = this.lastState;
        if (next === prev) return;
        this.lastState = next;
        invoke("hud_rendered", { state: next }).catch(() => {});
        if ((prev === "free") !== (next === "free")) this.releaseLatch();
        if (prev === "free") {
            this.refCount.value = 0;
            this.setConfirmation(null);
        }
        if (next !== "idle") this.setPalette("closed", prev !== "idle");
        if (next === "listening") this.openRow(MODES_ON_LISTEN_MS);
        else if (next === "idle") {
            if (this.now() - this.lastTooShort < 1000) this.openRow(MODES_AFTER_SHORT_MS);
            else this.closeRow();
        }
        this.scheduleLayout();
    }

    private setPalette(next: Palette, engaged: boolean): void {
        if (next === this.palette.value) return;
        this.palette.value = next;
        if (next !== "closed") {
            hudReport("palette: mode row " + next + " by the palette chord");
            this.openRow();
        } else if (!engaged) {
            this.closeRow();
        }
    }

    private setRowOpen(v: boolean): void {
        if (v === this.rowOpen.value) return;
        this.rowOpen.value = v;
        this.scheduleLayout();
    }

    openRow(ms?: number): void {
        if (this.rowTimer !== null) clearTimeout(this.rowTimer);
        this.rowTimer = null;
        this.setRowOpen(true);
        if (ms !== undefined && !this.pointerInside.value) {
            this.rowTimer = setTimeout(() => {
                this.rowTimer = null;
                this.setRowOpen(false);
            }, ms);
        }
    }

    closeRow(): void {
        if (this.rowTimer !== null) clearTimeout(this.rowTimer);
        this.rowTimer = null;
        this.pointerInside.value = false;
        this.setRowOpen(false);
    }

    pointerEnter(): void {
        hudReport("hud hover: enter (state=" + this.state + ")");
        if (this.state === "idle" && !this.rowShown.value) return;
        this.pointerInside.value = true;
        this.openRow();
    }

    pointerLeave(): void {
        hudReport("hud hover: leave");
        this.pointerInside.value = false;
        if (this.rowShown.value) this.openRow(this.palette.value === "pinned" ? undefined : MODES_LEAVE_MS);
    }

    private setReceipt(r: Notice | null): void {
        if (this.receiptTimer !== null) clearTimeout(this.receiptTimer);
        this.receiptTimer = null;
        this.receipt.value = r;
        if (r)
            this.receiptTimer = setTimeout(() => {
                this.receiptTimer = null;
                this.receipt.value = null;
            }, RECEIPT_MS);
    }

    private setConfirmation(c: Confirmation | null): void {
        if (this.confirmTimer !== null) clearTimeout(this.confirmTimer);
        this.confirmTimer = null;
        this.confirmation.value = c;
        if (c)
            this.confirmTimer = setTimeout(() => {
                this.confirmTimer = null;
                this.confirmation.value = null;
            }, REF_CONFIRM_MS);
    }

    private releaseLatch(): void {
        if (this.latchTimer !== null) clearTimeout(this.latchTimer);
        this.latchTimer = null;
        this.latched.value = false;
    }

    /** Runs one button: the latch for session toggles, the diagnostic lines, a receipt on failure. */
    click(label: string, action: HudAction, toggle = false): void {
        if (toggle) {
            if (this.latched.value) {
                hudReport("hud click: " + label + " dropped — a toggle is already in flight");
                return;
            }
            this.latched.value = true;
            if (this.latchTimer !== null) clearTimeout(this.latchTimer);
            this.latchTimer = setTimeout(() => {
                this.latchTimer = null;
                this.latched.value = false;
                hudReport("hud latch: no session event answered " + label + " in " + LATCH_MS + "ms — reopening");
            }, LATCH_MS);
        }
        hudReport("hud click: " + label);
        const run = "desktop" in action ? invoke(action.desktop) : sendCore(action.engine);
        run.catch((e) => {
            const text = errorText(e);
            hudReport("hud click FAILED: " + label + ": " + text);
            if (toggle) this.releaseLatch();
            this.confirmation.value = null;
            this.setReceipt({ short: shortReceipt(text), detail: text });
        });
    }

    /** The action of a built-in mode at the moment of the click. */
    modeAction(mode: string): HudAction {
        switch (mode) {
            case "grab":
                return { desktop: "capture_start" };
            case "free":
                return { engine: { type: "toggle" } };
            case "meeting":
                return { engine: { type: this.meetingActive.value ? "stop_meeting" : "start_meeting" } };
            case "video":
                return { desktop: "record_toggle" };
            case "dictionary":
                return { desktop: "dictadd_start" };
            case "translate":
                return { engine: { type: "translate" } };
            default:
                return { engine: { type: "usage" } };
        }
    }

    visibleControls(): Set<string> | null {
        return controlsVisible(this.link.config.value);
    }

    private scheduleLayout(): void {
        if (typeof window === "undefined") return;
        if (this.layoutFrame !== null) cancelAnimationFrame(this.layoutFrame);
        if (this.layoutTimer !== null) clearTimeout(this.layoutTimer);
        const report = (phase: string) => {
            if (this.panel)
                hudReport(geometryLine(phase, this.rowOpen.value, this.state, this.panel, window.innerHeight));
        };
        this.layoutFrame = requestAnimationFrame(() => {
            this.layoutFrame = null;
            report("frame");
        });
        this.layoutTimer = setTimeout(() => {
            this.layoutTimer = null;
            report("settled");
        }, LAYOUT_SETTLE_MS);
    }
}
