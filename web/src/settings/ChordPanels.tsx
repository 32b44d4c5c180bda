// The two chord editors (the engine records the chord pressed, the page shows and saves it),
// start at sign-in, and where the HUD and the floating bar sit.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import { SymbolText } from "../shared/glyph";
import { chordLabel, sendCore, sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, isEvent } from "../shared/engine";

// Chords the common Linux desktops keep for themselves, keyed as the engine names them.
export const DESKTOP_CHORD_USES: Record<string, string> = {
    Win: "the overview or the application menu",
    "Win+A": "the application list",
    "Win+D": "showing the desktop",
    "Win+L": "locking the screen",
    "Win+V": "the notification list",
    "Win+Tab": "switching applications",
    "Win+Space": "switching keyboard layout",
    "Win+Up": "maximising a window",
    "Win+Down": "restoring a window",
    "Win+Left": "tiling a window to the left",
    "Win+Right": "tiling a window to the right",
    "Ctrl+Alt+Left": "switching to the previous workspace",
    "Ctrl+Alt+Right": "switching to the next workspace",
    "Ctrl+Alt+Up": "switching workspaces",
    "Ctrl+Alt+Down": "switching workspaces",
    "Ctrl+Alt+T": "opening a terminal",
    "Ctrl+Alt+Delete": "logging out",
    "Alt+Tab": "switching windows",
    "Alt+F2": "running a command",
};

function ChordEditor(props: {
    title: string;
    current: string;
    target: "dictation" | "palette";
    override: string | null;
    intro: string;
    hint: ComponentChildren;
}) {
    const [capturing, setCapturing] = useState(false);
    const [captured, setCaptured] = useState("");
    const subs = useRef<Subscriptions | null>(null);
    const stopListening = () => {
        subs.current?.close();
        subs.current = null;
    };
    useEffect(() => stopListening, []);
    // The engine's refusal of this panel's save, shown here rather than only in the feed.
    const [refusal, setRefusal] = useState<string | null>(null);
    const saving = useRef(false);
    useEffect(() => {
        const s = new Subscriptions();
        s.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "error" || !saving.current) return;
            const message = String(p.message ?? "");
            if (!message.startsWith("hotkey:")) return;
            saving.current = false;
            setRefusal(message);
        });
        return () => s.close();
    }, []);
    const inForce = props.current;
    useEffect(() => {
        saving.current = false;
        setRefusal(null);
    }, [inForce]);
    const save = () => {
        setRefusal(null);
        saving.current = true;
        sendCore({ type: "set_binding", chord: captured, target: props.target }).catch(() => {
            saving.current = false;
        });
    };

    const record = () => {
        setRefusal(null);
        saving.current = false;
        setCaptured("");
        setCapturing(true);
        stopListening();
        const s = new Subscriptions();
        subs.current = s;
        s.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "binding_capture") return;
            setCaptured(String(p.chord ?? ""));
            if (p.complete === true) {
                setCapturing(false);
                stopListening();
            }
        });
        sendCore({ type: "capture_binding", enable: true }).catch(() => {
            setCapturing(false);
            stopListening();
        });
    };
    const cancel = () => {
        setCapturing(false);
        stopListening();
        sendCoreQuietly({ type: "capture_binding", enable: false });
    };
    const shown = capturing ? captured || "press a chord…" : captured || props.current;
    const use = captured ? DESKTOP_CHORD_USES[captured] : undefined;
    return (
        <section class="panel">
            <h3>
                {props.title} <HintBubble label={props.title}>{props.hint}</HintBubble>
            </h3>
            <p class="note">{props.intro}</p>
            <div class="row">
                <kbd class={capturing ? "chord chord-live" : "chord"} aria-live="polite">
                    {chordLabel(shown)}
                </kbd>
                {capturing ? (
                    <button type="button" onClick={cancel}>
                        Cancel
                    </button>
                ) : (
                    <button type="button" onClick={record}>
                        {captured ? "Record again" : "Record"}
                    </button>
                )}
                {!capturing && captured !== "" && captured !== props.current && (
                    <button type="button" class="primary" onClick={save}>
                        {"Save " + chordLabel(captured)}
                    </button>
                )}
            </div>
            {refusal !== null && <p class="warn chord-refusal">{refusal}</p>}
            {capturing && (
                <p class="note">
                    The hotkey is inert while recording, so pressing the current one is safe. Everything else still
                    reaches the desktop, though — see below.
                </p>
            )}
            {use && (
                <p class="warn">
                    Linux desktops commonly use <b>{chordLabel(captured)}</b>
                    {" for " + use + ". Zorvik never swallows keystrokes, so binding this would fire both every time."}
                </p>
            )}
            {props.override && (
                <p class="warn">
                    <code>{props.override}</code> is set in your environment and overrides this on restart. Changes
                    still rebind the running core and are still written to the config file.
                </p>
            )}
            <p class="note">
                A bare letter or digit is rejected — it would fire while you typed. Function keys are fine on their own.
            </p>
        </section>
    );
}

export function DictationChordPanel({ config }: { config: ConfigEvent }) {
    const chord = config.hotkey ?? "";
    const shown = chordLabel(chord);
    return (
        <ChordEditor
            title="Hotkey"
            current={chord}
            target="dictation"
            override={config.hotkey_overridden ? "ZORVIK_HOTKEY" : null}
            intro="Hold it to dictate, double-tap it for free mode."
            hint={
                <>
                    <HintP>
                        Press a letter while holding it to switch mode — <kbd>{shown + "+S"}</kbd> grabs the screen,{" "}
                        <kbd>F</kbd> starts free mode, <kbd>T</kbd> translates the selection, <kbd>D</kbd> adds the
                        selected word to the dictionary (or opens quick-add with nothing selected).
                    </HintP>
                    <HintP>The overlay shows the full palette while you hold.</HintP>
                </>
            }
        />
    );
}

export function PaletteChordPanel({ config }: { config: ConfigEvent }) {
    const chord = config.palette_hotkey ?? "";
    return (
        <ChordEditor
            title="Menu key"
            current={chord}
            target="palette"
            override={config.palette_hotkey_overridden ? "ZORVIK_PALETTE_HOTKEY" : null}
            intro="The mode menu without dictating, with the microphone closed."
            hint={
                <>
                    <HintP>
                        Grab the screen, start a recording or add a dictionary word. Hold it to peek, double-tap to keep
                        the menu open, then a single tap (or its <SymbolText text="✕" />) dismisses it — the same
                        gestures as the hotkey above, minus the audio.
                    </HintP>
                    <HintP>
                        It must differ from that hotkey, and <kbd>{chordLabel(chord)}</kbd> with any other key is left
                        to the app you’re in.
                    </HintP>
                </>
            }
        />
    );
}

interface AutostartStatus {
    enabled: boolean;
    registered: string;
    current: string;
}

export function StartupPanel() {
    const [status, setStatus] = useState<AutostartStatus | null>(null);
    const [error, setError] = useState<string | null>(null);
    useEffect(() => {
        let live = true;
        const ask = () =>
            invoke<AutostartStatus>("autostart_status").then(
                (s) => {
                    if (live) setStatus(s);
                },
                (e) => {
                    if (live) setError(errorText(e));
                },
            );
        ask();
        const onVisible = () => {
            if (document.visibilityState === "visible") ask();
        };
        document.addEventListener("visibilitychange", onVisible);
        window.addEventListener("focus", ask);
        return () => {
            live = false;
            document.removeEventListener("visibilitychange", onVisible);
            window.removeEventListener("focus", ask);
        };
    }, []);
    const toggle = (enabled: boolean) => {
        setError(null);
        invoke<AutostartStatus>("set_autostart", { enabled }).then(setStatus, (e) => {
            setError(errorText(e));
            invoke<AutostartStatus>("autostart_status").then(setStatus, () => {});
        });
    };
    const stale = status !== null && status.enabled && status.registered !== status.current;
    return (
        <section class="panel">
            <h3>
                Startup{" "}
                <HintBubble label="Startup">
                    <HintP>
                        Starting it at sign-in means the hotkey works without you remembering to launch anything.
                    </HintP>
                </HintBubble>
            </h3>
            <p class="note">Zorvik lives in the tray.</p>
            <label class="choice choice-inline">
                <input
                    type="checkbox"
                    checked={status?.enabled === true}
                    disabled={status === null}
                    onChange={(e) => toggle((e.target as HTMLInputElement).checked)}
                />
                <b>Start Zorvik when I sign in to the desktop</b>
            </label>
            <HintBubble label="starting Zorvik at sign-in">
                <HintP>On by default, set once when Zorvik first ran — turning it off here sticks.</HintP>
                <HintP>
                    Removing it here removes the autostart entry (<code>~/.config/autostart/zorvik-ui.desktop</code>);
                    switching it off in your desktop’s startup applications also works, and shows up here.
                </HintP>
            </HintBubble>
            {stale && (
                <>
                    <p class="warn">
                        The startup entry points at a different copy of Zorvik, so signing in would launch that one
                        rather than this one.
                    </p>
                    <p class="note path">{status.registered}</p>
                    <div class="row">
                        <button type="button" onClick={() => toggle(true)}>
                            Point it at this copy
                        </button>
                    </div>
                </>
            )}
            {status?.enabled && !stale && <p class="note path">{status.registered}</p>}
            {error !== null && <p class="warn">{"Could not change the startup entry: " + error}</p>}
        </section>
    );
}

export const HUD_POSITION_OPTIONS = [
    {
        value: "bottom-center",
        label: "Bottom centre",
        detail: "The default — above the panel, centred, where a status pill is expected.",
    },
    {
        value: "bottom-left",
        label: "Bottom left",
        detail: "Tucked into the corner, clear of anything you are reading mid-screen.",
    },
    {
        value: "bottom-right",
        label: "Bottom right",
        detail: "Near the clock and notifications, where most desktops put their own transient messages.",
    },
    {
        value: "top-center",
        label: "Top centre",
        detail: "Useful when the bottom of the screen is busy — terminals, video timelines.",
    },
    {
        value: "hidden",
        label: "Hidden",
        detail: "Never show the HUD. The tray icon's red dot and the start/stop sounds still tell you when the microphone is open.",
    },
];

export const BAR_POSITION_OPTIONS = [
    {
        value: "right",
        label: "Right edge",
        detail: "A thin pill against the right of the screen. Point at it and it opens; move away and it closes.",
    },
    {
        value: "left",
        label: "Left edge",
        detail: "The same bar, mirrored onto the left — for a dock on the right, or simply for a left hand.",
    },
    {
        value: "hidden",
        label: "Hidden",
        detail: "Never show the bar. The hotkey, the tray icon and the HUD are unaffected — this only removes the mouse route.",
    },
];

type Prefs = Record<string, unknown>;

export function HudPlacementPanel() {
    const [prefs, setPrefs] = useState<Prefs | null>(null);
    const [error, setError] = useState<string | null>(null);
    const queue = useRef(Promise.resolve());
    const last = useRef<Prefs | null>(null);
    const live = useRef(true);
    const show = (p: Prefs) => {
        last.current = p;
        if (live.current) setPrefs(p);
    };
    useEffect(() => {
        live.current = true;
        invoke<Prefs>("get_ui_prefs").then(show, (e) => live.current && setError(errorText(e)));
        return () => {
            live.current = false;
        };
    }, []);
    const pick = (key: string, value: string) => {
        setError(null);
        // One write at a time, each from freshly read preferences, so keys changed elsewhere survive.
        queue.current = queue.current.then(async () => {
            let base: Prefs;
            try {
                base = await invoke<Prefs>("get_ui_prefs");
            } catch {
                base = last.current ?? {};
            }
            try {
                show(await invoke<Prefs>("set_ui_prefs", { prefs: { ...base, [key]: value } }));
            } catch (e) {
                if (live.current) setError(errorText(e));
                await invoke<Prefs>("get_ui_prefs").then(show, () => {});
            }
        });
    };
    const group = (legend: string, name: string, key: string, options: typeof HUD_POSITION_OPTIONS) => (
        <fieldset class="choices">
            <legend>{legend}</legend>
            {options.map((o) => (
                <label class="choice" key={o.value}>
                    <input
                        type="radio"
                        name={name}
                        value={o.value}
                        checked={prefs?.[key] === o.value}
                        disabled={prefs === null}
                        onChange={() => pick(key, o.value)}
                    />
                    <span>
                        <b>{o.label}</b>
                        <span class="note">{o.detail}</span>
                    </span>
                </label>
            ))}
        </fieldset>
    );
    return (
        <section class="panel">
            <h3>
                HUD{" "}
                <HintBubble label="HUD">
                    <HintP>It never takes focus — your dictation lands wherever the cursor was.</HintP>
                    <HintP>A new position applies from the next dictation.</HintP>
                </HintBubble>
            </h3>
            <p class="note">The recording pill.</p>
            {group("Where it appears", "hud-position", "hud_position", HUD_POSITION_OPTIONS)}
            {group("Floating bar", "menubar-position", "menubar_position", BAR_POSITION_OPTIONS)}
            {error !== null && <p class="warn">{"Could not save the window preference: " + error}</p>}
        </section>
    );
}
