// Which built-in buttons the floating windows draw, and the letter that reaches each mode.
// Both send every change at once; the engine's refusals are listed under the section.
import { useEffect } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { HintBubble, HintP, useResetOn } from "../shared/controls";
import { sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, isEvent } from "../shared/engine";

/** The engine's refusals of settings changes since the last config ("config:" stripped). */
export function useConfigRefusals(config: ConfigEvent): string[] {
    const [list, setList] = useResetOn<ConfigEvent, string[]>(config, () => []);
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "error") return;
            const m = String(p.message ?? "");
            if (m.startsWith("config:")) setList((prev) => [...prev, m.slice("config:".length).trimStart()]);
        });
        return () => subs.close();
    }, [setList]);
    return list;
}

export function RefusalList({ refusals }: { refusals: string[] }) {
    if (refusals.length === 0) return null;
    return (
        <>
            {refusals.map((r, i) => (
                <p class="warn" key={i}>
                    {r}
                </p>
            ))}
        </>
    );
}

export const SURFACE_SECTIONS = [
    {
        key: "hud",
        title: "The recording panel",
        note: "Appears above your cursor while dictation runs.",
        hint: [
            "Its mode row is the one that opens when you hold the dictation keys — switch every mode off and the row simply stops opening.",
            "Settings and Cancel are always there.",
        ],
    },
    {
        key: "bar",
        title: "The floating bar",
        note: "The pill on the edge of your screen.",
        hint: [
            "Settings is always its last button, so you can switch off any of the others. The mode buttons start switched off, and any you switch on appear in the same order as on the recording panel.",
            "To have no bar at all, set it to Hidden in the HUD panel above.",
            "While a recording runs the bar shows Cancel and Finish instead, and those cannot be switched off.",
        ],
    },
];

/** The hidden list after one box changed, from the config alone. */
export function hiddenAfter(controls: { id: string; hidden: boolean }[], changed: string, ticked: boolean): string[] {
    return controls.filter((c) => (c.id === changed ? !ticked : c.hidden)).map((c) => c.id);
}

export function ControlsEditor({ config }: { config: ConfigEvent }) {
    const refusals = useConfigRefusals(config);
    const controls = config.controls;
    if (!Array.isArray(controls))
        return (
            <section class="panel">
                <h3>Buttons</h3>
                <p class="note">The core has not reported its buttons — restart Zorvik to set them.</p>
            </section>
        );
    return (
        <section class="panel">
            <h3>
                Buttons{" "}
                <HintBubble label="Buttons">
                    <HintP>Switching a mode button off only takes it off the screen — its key still works.</HintP>
                    <HintP>
                        The scratchpad is the exception: the bar's disc is the only way to open it, so switching that
                        one off puts the scratchpad away until you switch it back.
                    </HintP>
                </HintBubble>
            </h3>
            <p class="note">Which buttons the two floating windows draw.</p>
            {SURFACE_SECTIONS.map((s) => {
                const mine = controls.filter((c) => c.surface === s.key);
                if (mine.length === 0) return null;
                return (
                    <fieldset class="choices" key={s.key}>
                        <legend>
                            {s.title}{" "}
                            <HintBubble label={s.title}>
                                {s.hint.map((h) => (
                                    <HintP key={h}>{h}</HintP>
                                ))}
                            </HintBubble>
                        </legend>
                        <p class="note">{s.note}</p>
                        {mine.map((c) => (
                            <label class="choice" key={c.id}>
                                <input
                                    type="checkbox"
                                    checked={!c.hidden}
                                    onChange={(e) => {
                                        const el = e.target as HTMLInputElement;
                                        sendCoreQuietly({
                                            type: "set_config",
                                            hidden_buttons: hiddenAfter(controls, c.id, el.checked),
                                        });
                                        // Shows the setting as it is until the engine's next config.
                                        el.checked = !c.hidden;
                                    }}
                                />
                                <span>
                                    <b>{c.label}</b>
                                    <span class="note">{c.detail}</span>
                                </span>
                            </label>
                        ))}
                    </fieldset>
                );
            })}
            <RefusalList refusals={refusals} />
        </section>
    );
}

export function ModeKeysEditor({ config }: { config: ConfigEvent }) {
    const refusals = useConfigRefusals(config);
    const [typed, setTyped] = useResetOn<ConfigEvent, Record<string, string>>(config, () => ({}));
    const keys = config.mode_keys;
    if (!Array.isArray(keys))
        return (
            <section class="panel">
                <h3>Mode shortcuts</h3>
                <p class="note">The core has not reported its modes — restart Zorvik to set them.</p>
            </section>
        );
    const edit = (id: string, text: string) => {
        const t = text.trim();
        const letter = t === "" ? "" : t.slice(-1).toUpperCase();
        const next = { ...typed, [id]: letter };
        setTyped(next);
        const mode_keys: Record<string, string> = {};
        for (const k of keys) mode_keys[k.id] = k.id in next ? next[k.id] : k.key;
        sendCoreQuietly({ type: "set_config", mode_keys });
    };
    return (
        <section class="panel">
            <h3>
                Mode shortcuts{" "}
                <HintBubble label="Mode shortcuts">
                    <HintP>
                        Change a letter here and the mode row, the tooltips and the keys themselves all follow it. Clear
                        a field to put the original letter back.
                    </HintP>
                    <HintP>One letter or digit each, and no two modes may share one.</HintP>
                </HintBubble>
            </h3>
            <p class="note">Hold the dictation keys and press one of these to reach a mode.</p>
            <div class="choices">
                {keys.map((k) => {
                    const value = k.id in typed ? typed[k.id] : k.key;
                    return (
                        <label class="key-row" key={k.id}>
                            <input
                                type="text"
                                maxLength={1}
                                value={value}
                                placeholder={k.default_key}
                                aria-label={k.label + " key"}
                                onInput={(e) => {
                                    const el = e.target as HTMLInputElement;
                                    edit(k.id, el.value);
                                    el.value = el.value.trim().slice(-1).toUpperCase();
                                }}
                            />
                            <b>{k.label}</b>
                            {value !== "" && value !== k.default_key && (
                                <span class="note">{"Originally " + k.default_key + "."}</span>
                            )}
                        </label>
                    );
                })}
            </div>
            <RefusalList refusals={refusals} />
        </section>
    );
}
