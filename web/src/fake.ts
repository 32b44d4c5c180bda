// A stand-in for the desktop shell: answers commands from a table the caller can change, records
// every call, and lets the caller emit page events. Unit tests use it directly; page tests and the
// browser preview reach it as `window.__zorvikFake` when the address carries `?fake`.
import { type Bridge, EventHub, type PageEvent, type ShellCommand } from "./bridge";

export interface FakeCall {
    cmd: ShellCommand;
    args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends Bridge {
    /** Every call so far, in order. */
    calls: FakeCall[];
    /** Engine commands sent through `core_command`, in order. */
    sent(): Record<string, unknown>[];
    emit(event: PageEvent | string, payload?: unknown): void;
    /** Answers `cmd` with the function's result (a thrown text or a rejected promise fails it). */
    answer(cmd: ShellCommand, fn: Answer): void;
    /** Makes `cmd` fail with the text. */
    fail(cmd: ShellCommand, text: string): void;
    /** Called with each engine command the page sends (a scripted engine hooks in here). */
    onCore: ((cmd: Record<string, unknown>) => void) | null;
    /** Number of live listeners of an event (to check that closed views let go). */
    listeners(event: string): number;
}

export function defaultPrefs() {
    return { hud_position: "bottom-center", menubar_position: "right", theme: "dark", active_team: null };
}

export function makeFakeBridge(): FakeBridge {
    const hub = new EventHub();
    const counts = new Map<string, number>();
    let prefs: Record<string, unknown> = defaultPrefs();
    let autostart = { enabled: false, registered: "", current: "/usr/bin/zorvik-ui" };
    const answers = new Map<ShellCommand, Answer>();
    const fake: FakeBridge = {
        calls: [],
        onCore: null,
        sent() {
            return fake.calls
                .filter((c) => c.cmd === "core_command")
                .map((c) => c.args.payload as Record<string, unknown>);
        },
        emit(event, payload = null) {
            hub.emit(event, payload);
        },
        answer(cmd, fn) {
            answers.set(cmd, fn);
        },
        fail(cmd, text) {
            answers.set(cmd, () => {
                throw text;
            });
        },
        listeners(event) {
            return counts.get(event) ?? 0;
        },
        invoke(cmd, args = {}) {
            fake.calls.push({ cmd, args });
            const fn = answers.get(cmd);
            try {
                if (fn) return Promise.resolve(fn(args));
            } catch (e) {
                return Promise.reject(e);
            }
            switch (cmd) {
                case "core_command":
                    if (fake.onCore) {
                        const payload = args.payload as Record<string, unknown>;
                        // The engine answers later, as events; never inside the call.
                        setTimeout(() => fake.onCore?.(payload), 0);
                    }
                    return Promise.resolve(null);
                case "get_ui_prefs":
                    return Promise.resolve({ ...prefs });
                case "set_ui_prefs":
                    prefs = { ...(args.prefs as Record<string, unknown>) };
                    return Promise.resolve({ ...prefs });
                case "open_privacy_settings":
                    return Promise.reject("privacy panes are a macOS idea; this system needs no grant for either");
                case "menubar_edge":
                    return Promise.resolve("right");
                case "autostart_status":
                    return Promise.resolve({ ...autostart });
                case "set_autostart":
                    autostart = { ...autostart, enabled: args.enabled === true };
                    autostart.registered = autostart.enabled ? autostart.current : "";
                    return Promise.resolve({ ...autostart });
                case "plugin:app|version":
                    return Promise.resolve("0.1.0");
                default:
                    return Promise.resolve(null);
            }
        },
        listen(event, cb) {
            const off = hub.on(event, cb);
            counts.set(event, (counts.get(event) ?? 0) + 1);
            let live = true;
            return Promise.resolve(() => {
                if (!live) return;
                live = false;
                off();
                counts.set(event, (counts.get(event) ?? 1) - 1);
            });
        },
    };
    return fake;
}
