// Small panels that each own one engine setting: the speech model, the microphone, the
// recording sounds and the apps dictation stays out of. Each change goes out at once.
import { useEffect, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import { sendCore, sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, isEvent, type ModelsEvent } from "../shared/engine";

export const megabytes = (bytes: number | undefined) => Math.round((bytes ?? 0) / 1048576);

export function SpeechModelPanel({ models }: { models: ModelsEvent | null }) {
    const [switching, setSwitching] = useState("");
    const [progress, setProgress] = useState<[string, number][]>([]);
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p)) return;
            if (p.type === "model_progress") {
                const id = String(p.model);
                const pct = Number(p.percent);
                setProgress((prev) =>
                    prev.some(([m]) => m === id)
                        ? prev.map((e) => (e[0] === id ? [id, pct] : e))
                        : [...prev, [id, pct]],
                );
            } else if (p.type === "models") {
                setSwitching("");
                setProgress([]);
            }
        });
        return () => subs.close();
    }, []);
    const options = models?.dictation_options ?? [];
    const pending = options.find((o) => o.id === models?.pending_dictation);
    const active = options.find((o) => o.active && o.id !== pending?.id);
    const pick = (id: string) => {
        setSwitching(id);
        sendCore({ type: "set_config", dictation_model: id }).catch(() => setSwitching(""));
    };
    return (
        <section class="panel">
            <h3>
                Speech model{" "}
                <HintBubble label="Speech model">
                    <HintP>
                        Switching to a model that is not downloaded yet fetches it first — checked against its published
                        size and SHA-256, like the first-run download.
                    </HintP>
                    <HintP>It takes effect immediately, no restart.</HintP>
                </HintBubble>
            </h3>
            <p class="note">What turns your voice into text, on this machine.</p>
            <fieldset class="choices">
                <legend>Model</legend>
                {options.map((o) => (
                    <label class="choice" key={o.id}>
                        <input
                            type="radio"
                            name="dictation-model"
                            value={o.id}
                            checked={switching ? switching === o.id : o.active}
                            disabled={models === null || (switching !== "" && switching !== o.id)}
                            onChange={() => pick(o.id)}
                        />
                        <span>
                            <b>{o.label}</b>
                            <span class="note">
                                {o.present
                                    ? "Downloaded."
                                    : "Not downloaded yet — choosing it fetches " + megabytes(o.bytes) + " MB once."}
                            </span>
                        </span>
                    </label>
                ))}
            </fieldset>
            {pending && (
                <p class="warn">
                    <b>{pending.label}</b>
                    {" is your choice, but the file is not on this machine" +
                        (active ? " — " + active.label + " is doing the dictating until it is downloaded" : " yet") +
                        ". "}
                    <button
                        type="button"
                        disabled={switching !== ""}
                        onClick={() => {
                            setSwitching(pending.id);
                            sendCore({ type: "download_models" }).catch(() => setSwitching(""));
                        }}
                    >
                        {switching ? "Downloading…" : "Download " + megabytes(pending.bytes) + " MB"}
                    </button>
                </p>
            )}
            {models && !models.active_dictation && !pending && (
                <p class="note">
                    A custom model is in force (<code>ZORVIK_MODEL</code> or a hand-edited config path), so neither
                    option is selected. Picking one switches to it and saves the choice.
                </p>
            )}
            {switching && (
                <p class="note">
                    {"Switching…" +
                        (progress.length > 0 ? " downloading, " + progress[0][1] + "%." : "") +
                        " The download is verified before the model is loaded, and the current model keeps working until the new one is ready."}
                </p>
            )}
        </section>
    );
}

export function MicrophonePanel({ config }: { config: ConfigEvent }) {
    const [devices, setDevices] = useState<string[] | null>(null);
    const [current, setCurrent] = useState("");
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "devices") return;
            setDevices(Array.isArray(p.devices) ? (p.devices as string[]) : []);
            setCurrent(String(p.current ?? ""));
        });
        return () => subs.close();
    }, []);
    useEffect(() => sendCoreQuietly({ type: "get_devices" }), [config]);
    const saved = config.input_device ?? "";
    const missing = saved !== "" && devices !== null && !devices.includes(saved);
    return (
        <section class="panel">
            <h3>Microphone</h3>
            <p class="note">Which device Zorvik listens to. Changes apply immediately — no restart.</p>
            <label>
                Input device
                <select
                    value={saved}
                    disabled={devices === null}
                    onChange={(e) => {
                        const el = e.target as HTMLSelectElement;
                        sendCoreQuietly({ type: "set_config", input_device: el.value });
                        // The next config shows the change; until then, or if it never comes, the saved one.
                        el.value = saved;
                    }}
                >
                    <option value="">System default</option>
                    {(devices ?? []).map((d) => (
                        <option key={d} value={d}>
                            {d}
                        </option>
                    ))}
                    {saved !== "" && !(devices ?? []).includes(saved) && (
                        <option value={saved}>{saved + " (not connected)"}</option>
                    )}
                </select>
            </label>
            {current !== "" && (
                <p class="note">
                    Capturing on <b>{current}</b>
                    {missing ? " — the saved device is not connected, so the default is standing in." : "."}
                </p>
            )}
        </section>
    );
}

export function FeedbackPanel({ config }: { config: ConfigEvent }) {
    return (
        <section class="panel">
            <h3>Feedback</h3>
            <label class="choice">
                <input
                    type="checkbox"
                    checked={config.sounds === true}
                    onChange={(e) => {
                        const el = e.target as HTMLInputElement;
                        sendCoreQuietly({ type: "set_config", sounds: el.checked });
                        el.checked = config.sounds === true;
                    }}
                />
                <b>Play a sound when recording starts and stops</b>
            </label>
            <HintBubble label="the recording sounds">
                <HintP>A rising pair when the microphone opens, falling when it closes.</HintP>
                <HintP>
                    The HUD is easy to miss; this is the dependable answer to “am I being recorded right now”.
                </HintP>
            </HintBubble>
        </section>
    );
}

const appKey = (name: string) => name.toLowerCase().replace(/\.exe$/, "");

export function DisabledAppsPanel({ config }: { config: ConfigEvent }) {
    const [typed, setTyped] = useState("");
    const list = config.disabled_apps ?? [];
    const add = () => {
        const name = typed.trim();
        if (name === "") return;
        setTyped("");
        if (list.some((l) => appKey(l) === appKey(name))) return;
        sendCoreQuietly({ type: "set_config", disabled_apps: [...list, name] });
    };
    return (
        <section class="panel">
            <h3>
                Disabled apps{" "}
                <HintBubble label="Disabled apps">
                    <HintP>The recording is discarded and nothing is typed.</HintP>
                    <HintP>
                        Use the program name the <b>Library</b> tab shows next to each dictation (for example{" "}
                        <code>slack</code>). Capitals don’t matter: <code>slack</code> matches <code>Slack</code>.
                    </HintP>
                    <HintP>Notes are not affected — they go to files, never into the focused app.</HintP>
                </HintBubble>
            </h3>
            <p class="note">Zorvik stays silent while one of these apps has focus.</p>
            <div class="row dict-add">
                <input
                    class="dict-term"
                    type="text"
                    placeholder="slack"
                    aria-label="App to disable"
                    value={typed}
                    onInput={(e) => setTyped((e.target as HTMLInputElement).value)}
                    onKeyDown={(e) => {
                        if (e.key === "Enter") add();
                    }}
                />
                <button type="button" class="primary" disabled={typed.trim() === ""} onClick={add}>
                    Add
                </button>
            </div>
            {list.length === 0 ? (
                <p class="note">None — dictation works everywhere.</p>
            ) : (
                <div class="dict-chips">
                    {list.map((name, i) => (
                        <span class="dict-chip" key={name + i}>
                            {name}
                            <button
                                type="button"
                                class="dict-chip-x"
                                aria-label={"Remove " + name}
                                onClick={() =>
                                    sendCoreQuietly({
                                        type: "set_config",
                                        disabled_apps: list.filter((l) => l !== name),
                                    })
                                }
                            >
                                ×
                            </button>
                        </span>
                    ))}
                </div>
            )}
        </section>
    );
}
