// The pages' only road to the desktop shell: named commands (`invoke`) and named events (`listen`).
// Inside zorvik-ui the shell injects a WebKit script message handler "zorvik"; in a plain browser
// the address can ask for the fake (`?fake`), which tests and the preview drive.

/** Every command the desktop shell answers, by name. */
export const DESKTOP_COMMANDS = [
    // engine link
    "core_ready",
    "core_failure",
    "core_early_errors",
    "core_command",
    // shell windows
    "hud_report",
    "hud_rendered",
    "show_settings",
    "open_privacy_settings",
    // popups, overlays and the edge bar
    "tip_current",
    "usage_current",
    "usage_dismiss",
    "notice_current",
    "notice_dismiss",
    "translate_current",
    "translate_copy",
    "translate_dismiss",
    "pick_current",
    "pick_start",
    "toolbar_dismiss",
    "menubar_edge",
    "menubar_shape",
    "recpill_drag",
    "recpill_state",
    "scratchpad_open",
    "scratchpad_close",
    "dictadd_start",
    "dictadd_close",
    "get_ui_prefs",
    "set_ui_prefs",
    "set_autostart",
    "autostart_status",
    // screen recording and screen capture
    "capture_start",
    "capture_reopen",
    "capture_frame_meta",
    "capture_frame_png",
    "capture_copy",
    "capture_save",
    "capture_done",
    "record_toggle",
    "record_region",
    "record_pause",
    "record_resume",
    "record_select_cancel",
    "list_recordings",
    "open_recording",
    "open_transcript",
    "reveal_recording",
    "open_screenshots_dir",
    "open_captures_dir",
] as const;
export type DesktopCommand = (typeof DESKTOP_COMMANDS)[number];

/** Every kind of engine event, as the engine writes it in the member "type". */
export const ENGINE_EVENT_KINDS = [
    "account",
    "action_consent",
    "action_run",
    "binding_capture",
    "capture_progress",
    "capture_transcript",
    "config",
    "deleted",
    "delivery",
    "devices",
    "dictionary",
    "discarded",
    "error",
    "exiting",
    "exported",
    "free",
    "free_ref",
    "history",
    "insert_blocked",
    "integration_test",
    "level",
    "log",
    "meeting",
    "meeting_notes",
    "meeting_transcript",
    "meetings",
    "mode",
    "model_progress",
    "models",
    "note",
    "note_body",
    "note_saved",
    "palette",
    "permissions",
    "pick_cancelled",
    "pick_done",
    "pick_hover",
    "pong",
    "ready",
    "recording_notes",
    "screen_capture",
    "share_progress",
    "share_revoked",
    "shared",
    "shares",
    "sign_in_started",
    "sign_in_verified",
    "state",
    "stats",
    "team",
    "team_changed",
    "team_shares",
    "teams",
    "tip",
    "toolbar",
    "transcript",
    "translation",
    "usage",
    "video_capture",
] as const;
export type EngineEventKind = (typeof ENGINE_EVENT_KINDS)[number];

/** Engine command tags the pages send through `core_command`. */
export const ENGINE_COMMANDS = [
    "accept_team_invitation",
    "approve_action",
    "cancel",
    "capture_binding",
    "capture_transcript",
    "clear_history",
    "clear_notes",
    "create_team",
    "custom_action",
    "decline_team_invitation",
    "delete_note",
    "delete_team",
    "download_models",
    "edit_dictionary",
    "export_history",
    "free_selection",
    "free_toggle",
    "get_account",
    "get_config",
    "get_devices",
    "get_dictionary",
    "get_history",
    "get_meeting",
    "get_models",
    "get_note",
    "get_permissions",
    "get_shares",
    "get_stats",
    "get_team",
    "get_team_shares",
    "get_teams",
    "insert_text",
    "invite_to_team",
    "list_meetings",
    "palette_dismiss",
    "recording_notes",
    "regenerate_notes",
    "reload_config",
    "remove_team_member",
    "rename_recording",
    "rename_team",
    "revoke_share",
    "save_note",
    "send_to_integration",
    "set_binding",
    "set_config",
    "set_dictionary",
    "set_team_role",
    "share",
    "show_toolbar",
    "sign_in_start",
    "sign_in_verify",
    "start_meeting",
    "stop_meeting",
    "test_integration",
    "toggle",
    "translate",
    "usage",
    "withdraw_team_invite",
] as const;
export type EngineCommandTag = (typeof ENGINE_COMMANDS)[number];

/** The shell's plug-in commands ("plugin:<plug-in>|<command>") the pages call, sorted. */
export const PLUGIN_COMMANDS = [
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:opener|open_url",
    "plugin:process|restart",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:window|start_dragging",
] as const;
export type PluginCommand = (typeof PLUGIN_COMMANDS)[number];
export type ShellCommand = DesktopCommand | PluginCommand;

/** Events the shell delivers to pages, by name. */
export const PAGE_EVENTS = [
    "core://event",
    "core://log",
    "core://failed",
    "core://recording",
    "hud://hold",
    "hud://rendered",
    "zorvik://show-tab",
    "translate://payload",
    "notice://payload",
    "usage://payload",
    "tip://message",
    "toolbar://shown",
    "menubar://reset",
    "menubar://hover",
    "pick://hover",
    "pick://rendered",
    "recpill://state",
    "recpill://near",
    "scratchpad://shown",
    "dictadd://shown",
    "capture://frame",
    "updater://progress",
] as const;
export type PageEvent = (typeof PAGE_EVENTS)[number];

export type Unlisten = () => void;

export interface Bridge {
    invoke(cmd: ShellCommand, args?: Record<string, unknown>): Promise<unknown>;
    listen(event: PageEvent, cb: (payload: unknown) => void): Promise<Unlisten>;
}

/** A failed command's text, whatever the rejection carried. */
export function errorText(e: unknown): string {
    if (typeof e === "string") return e;
    if (e instanceof Error) return e.message;
    if (e && typeof e === "object" && "message" in e) return String((e as { message: unknown }).message);
    return String(e);
}

/** Local fan-out of named events to listeners; shared by the native and fake bridges. */
export class EventHub {
    private listeners = new Map<string, Set<(payload: unknown) => void>>();

    on(name: string, cb: (payload: unknown) => void): Unlisten {
        let set = this.listeners.get(name);
        if (!set) {
            set = new Set();
            this.listeners.set(name, set);
        }
        set.add(cb);
        return () => {
            set!.delete(cb);
        };
    }

    emit(name: string, payload: unknown): void {
        const set = this.listeners.get(name);
        if (!set) return;
        // Over a copy: a listener may drop itself while being called.
        for (const cb of [...set]) {
            try {
                cb(payload);
            } catch (e) {
                console.error(`listener of ${name} failed`, e);
            }
        }
    }
}

interface NativeHandler {
    postMessage(msg: unknown): void;
}

type ZorvikWindow = Window & {
    webkit?: { messageHandlers?: { zorvik?: NativeHandler } };
    __zorvik_reply?: (id: number, ok: boolean, payload: unknown) => void;
    __zorvik_event?: (name: string, payload: unknown) => void;
};

/**
 * The shell's side: a request is posted as {id, cmd, args}; the shell answers by calling
 * `window.__zorvik_reply(id, ok, payload)` and delivers events with
 * `window.__zorvik_event(name, payload)`.
 */
export function nativeBridge(handler: NativeHandler, w: ZorvikWindow = window as ZorvikWindow): Bridge {
    const hub = new EventHub();
    const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
    let next = 1;
    w.__zorvik_reply = (id, ok, payload) => {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        if (ok) p.resolve(payload ?? null);
        else p.reject(typeof payload === "string" ? payload : errorText(payload));
    };
    w.__zorvik_event = (name, payload) => hub.emit(name, payload);
    return {
        invoke(cmd, args = {}) {
            const id = next++;
            return new Promise((resolve, reject) => {
                pending.set(id, { resolve, reject });
                try {
                    handler.postMessage({ id, cmd, args });
                } catch (e) {
                    pending.delete(id);
                    reject(errorText(e));
                }
            });
        },
        listen(event, cb) {
            return Promise.resolve(hub.on(event, cb));
        },
    };
}

/** No shell at all: every command fails, no event ever comes. */
export const absentBridge: Bridge = {
    invoke: () => Promise.reject("the desktop shell is not here"),
    listen: () => Promise.resolve(() => {}),
};

let active: Bridge | null = null;

function detect(): Bridge {
    if (typeof window === "undefined") return absentBridge;
    const w = window as ZorvikWindow;
    const handler = w.webkit?.messageHandlers?.zorvik;
    if (handler) return nativeBridge(handler, w);
    const fakeMaker = (w as unknown as { __zorvikMakeFake?: () => Bridge }).__zorvikMakeFake;
    if (fakeMaker) return fakeMaker();
    return absentBridge;
}

/** Replaces the bridge (start-up picks the fake; unit tests install their own). */
export function setBridge(b: Bridge | null): void {
    active = b;
}

export function bridge(): Bridge {
    if (!active) active = detect();
    return active;
}

export function invoke<T = unknown>(cmd: ShellCommand, args?: Record<string, unknown>): Promise<T> {
    return bridge().invoke(cmd, args) as Promise<T>;
}

export function listen(event: PageEvent, cb: (payload: unknown) => void): Promise<Unlisten> {
    return bridge().listen(event, cb);
}

/**
 * Subscriptions tied to a view's life: a registration that completes after `close` is dropped
 * at once, and payloads that arrive after closing are ignored.
 */
export class Subscriptions {
    private closed = false;
    private drops: Unlisten[] = [];

    listen(event: PageEvent, cb: (payload: unknown) => void): void {
        listen(event, (p) => {
            if (!this.closed) cb(p);
        }).then(
            (un) => {
                if (this.closed) un();
                else this.drops.push(un);
            },
            () => {},
        );
    }

    get isClosed(): boolean {
        return this.closed;
    }

    close(): void {
        this.closed = true;
        for (const un of this.drops.splice(0)) un();
    }
}
