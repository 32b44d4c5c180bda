// Where the language-model pass of cleanup runs, when dictation asks it, how long it may take and
// which language translation aims at. Local copies of the fields, sent together by "Save".
import { ChoiceGroup, type ChoiceOption, HintBubble, HintP, useResetOn } from "../shared/controls";
import { chordLabel, sendCoreQuietly } from "../shared/core";
import type { ConfigEvent } from "../shared/engine";

export type Route = "managed" | "local" | "off";

export const CLEANUP_ROUTE_OPTIONS: ChoiceOption[] = [
    {
        value: "managed",
        label: "Zorvik runs it",
        badge: "Recommended",
        detail: "A Zorvik endpoint does the second pass, against a token this window keeps for you. Cleanup, translation and meeting notes all go through it. Speech recognition never does — that stays in-process on this machine whatever you answer here.",
        ticks: [
            "Cleanup, translation and meeting notes, handled",
            "Nothing to install, and no server of your own to keep running",
        ],
    },
    {
        value: "local",
        label: "On this machine",
        detail: "Your own Ollama or compatible server. Cleanup and translation run here and reach no network — set, it wins over the endpoint rather than falling back to it. Meeting notes are the exception and are not generated at all: they have no local backend yet, and the alternative would be posting the whole transcript to a Zorvik endpoint under the one answer that says nothing leaves this machine.",
    },
    {
        value: "off",
        label: "Nowhere — rules only",
        detail: "Fillers, capitalisation and your dictionary, and nothing else. No model and no network are used; this is the state in which Zorvik ships.",
    },
];

export const ESCALATION_OPTIONS: ChoiceOption[] = [
    {
        value: "auto",
        label: "When it helps",
        detail: "The default. Long unpunctuated dictation, or when you ask for a transform (“make this a bullet list”). Most utterances stay local and instant.",
    },
    {
        value: "always",
        label: "Every time",
        detail: "Best prose, but adds roughly a second to every dictation and sends every transcript to the endpoint — along with the app you are dictating into, the kind of control and its field name, your dictionary terms, and your previous sentence if it went to the same field. Never the window title, and never audio.",
    },
    {
        value: "never",
        label: "Never",
        detail: "Rules only: dictation stops calling the model, which stays configured. Translate and meeting notes still use it when you invoke them.",
    },
];

const blank = (s: string | undefined) => (s ?? "").trim() === "";

export function cleanupRouteOf(c: ConfigEvent): Route {
    if (!blank(c.local_model_url) && !blank(c.local_model_name)) return "local";
    if (!blank(c.cleanup_endpoint)) return "managed";
    return "off";
}

export function timeoutValid(text: string): boolean {
    const n = Number(text);
    return text.trim() !== "" && Number.isInteger(n) && n >= 200;
}

interface Draft {
    endpoint: string;
    url: string;
    name: string;
    token: string;
    timeout: string;
    escalation: string;
    language: string;
    route: Route;
}

function draftOf(c: ConfigEvent): Draft {
    return {
        endpoint: c.cleanup_endpoint ?? "",
        url: c.local_model_url ?? "",
        name: c.local_model_name ?? "",
        token: "",
        timeout: String(c.cleanup_timeout_ms ?? ""),
        escalation: c.cleanup_escalation ?? "auto",
        language: c.translate_language ?? "",
        route: cleanupRouteOf(c),
    };
}

/** The one `set_config` a click on "Save" sends. */
export function cleanupCommand(d: Draft, c: ConfigEvent): Record<string, unknown> {
    const cmd: Record<string, unknown> = {
        type: "set_config",
        cleanup_endpoint:
            d.route === "managed" ? (blank(d.endpoint) ? (c.default_cleanup_endpoint ?? "") : d.endpoint.trim()) : "",
        local_model_url: d.route === "local" ? d.url : "",
        local_model_name: d.route === "local" ? d.name : "",
    };
    if (d.token !== "") cmd.cleanup_token = d.token;
    cmd.cleanup_timeout_ms = Number(d.timeout);
    cmd.cleanup_escalation = d.escalation;
    cmd.translate_language = d.language;
    return cmd;
}

export function CleanupPanel({ config }: { config: ConfigEvent }) {
    const [d, setD] = useResetOn(config, draftOf);
    const set = (patch: Partial<Draft>) => setD((prev) => ({ ...prev, ...patch }));
    const field = (key: keyof Draft) => (e: Event) => set({ [key]: (e.target as HTMLInputElement).value });
    const translateKey = chordLabel((config.hotkey || "Ctrl+Win") + "+T");
    const valid = timeoutValid(d.timeout);
    const localBoth = !blank(d.url) && !blank(d.name);
    const canTranslate = d.route === "managed" || (d.route === "local" && localBoth);
    return (
        <section class="panel">
            <h3>
                Cleanup{" "}
                <HintBubble label="Cleanup">
                    <HintP>Rules mean fillers, capitalisation and your dictionary.</HintP>
                    <HintP>
                        A language model is a second pass on top of that, it needs somewhere to run, and if it fails the
                        rules output is used anyway.
                    </HintP>
                </HintBubble>
            </h3>
            <p class="note">Rules run locally on every transcript.</p>
            <ChoiceGroup
                name="model-home"
                legend="Where the model runs"
                caption={"one question · " + CLEANUP_ROUTE_OPTIONS.length + " answers"}
                options={CLEANUP_ROUTE_OPTIONS}
                value={d.route}
                onPick={(v) => set({ route: v as Route })}
            />
            <p class="note">
                There is a fourth answer, and it is deliberately not a control: set <code>ZORVIK_PROVIDER_KEY</code> in
                your environment.{" "}
                <HintBubble label="the fourth answer">
                    <HintP>Every request then carries your own provider key.</HintP>
                    <HintP>
                        The core reads it from there on each request and never writes it to disk, so there is no field
                        here that could hold it — the Account panel reports it when it is set.
                    </HintP>
                </HintBubble>
            </p>
            {d.route === "managed" && (
                <>
                    <label>
                        Endpoint
                        <input
                            type="url"
                            value={d.endpoint}
                            placeholder={config.default_cleanup_endpoint ?? ""}
                            onInput={field("endpoint")}
                        />
                    </label>
                    {blank(d.endpoint) && !config.cleanup_endpoint_overridden && (
                        <p class="note">
                            Blank means the address shown in the field — saving sets it. Clearing this field is how you
                            get back to it after pointing Zorvik somewhere else.
                        </p>
                    )}
                    {config.cleanup_endpoint_overridden && (
                        <p class="warn">
                            <code>ZORVIK_CLEANUP_ENDPOINT</code> is set in your environment and overrides this. The
                            address above is the one in force; anything saved here goes to the config file but has no
                            effect while the variable is set.
                        </p>
                    )}
                    <label>
                        Token
                        <input
                            type="password"
                            value={d.token}
                            placeholder={config.has_cleanup_token ? "•••••••• (set — type to replace)" : "none"}
                            onInput={field("token")}
                        />
                    </label>
                </>
            )}
            {d.route === "local" && (
                <>
                    <label>
                        Local model server
                        <input
                            type="url"
                            value={d.url}
                            placeholder="http://127.0.0.1:11434/v1"
                            onInput={field("url")}
                        />
                    </label>
                    <label>
                        Local model name
                        <input type="text" value={d.name} placeholder="qwen3:8b" onInput={field("name")} />
                    </label>
                    {localBoth && (
                        <p class="note">
                            <b>Cleanup and translation run here.</b>{" "}
                            <HintBubble label="the local server">
                                <HintP>
                                    This and the endpoint are alternatives rather than a fallback chain — nothing falls
                                    back to the network if the local server is down, because a request escaping to the
                                    cloud on a bad day is exactly what configuring this was meant to prevent.
                                </HintP>
                                <HintP>If it fails, cleanup uses the rules output.</HintP>
                                <HintP>
                                    Meeting notes are the one exception: they are only ever generated at the endpoint,
                                    never on your server.
                                </HintP>
                            </HintBubble>
                        </p>
                    )}
                    {!blank(d.url) && blank(d.name) && (
                        <p class="warn">
                            A server with no model name cannot be called — there is no default model to ask for. Nothing
                            runs locally until both are set.
                        </p>
                    )}
                    {blank(d.url) && !blank(d.name) && (
                        <p class="warn">
                            A model name with no server has nowhere to go. Nothing runs locally until both are set.
                        </p>
                    )}
                    {config.local_model_overridden && (
                        <p class="warn">
                            <code>ZORVIK_LOCAL_MODEL_URL</code> or <code>ZORVIK_LOCAL_MODEL_NAME</code> is set in your
                            environment and overrides this. The values above are the ones in force; anything saved here
                            goes to the config file but has no effect while the variables are set.
                        </p>
                    )}
                </>
            )}
            {d.route === "off" && (
                <p class="note">
                    Nothing to configure for the model itself — the rules engine needs no address and no key.{" "}
                    <HintBubble label="running the model nowhere">
                        <HintP>
                            Dictation, free mode, meetings, history and your dictionary all still run; this is the
                            complete local product, not a reduced one.
                        </HintP>
                        <HintP>
                            The timeout and translation language below are kept for whenever the model has somewhere to
                            run again.
                        </HintP>
                    </HintBubble>
                </p>
            )}
            {d.route === "off" && !blank(config.cleanup_endpoint) && (
                <p class="warn">
                    Saving clears the endpoint this install is configured with. Translation and meeting notes go with it
                    — both need an endpoint and neither has a local route.
                </p>
            )}
            {d.route !== "local" && (!blank(config.local_model_url) || !blank(config.local_model_name)) && (
                <p class="warn">Saving clears the local model server and name this install is configured with.</p>
            )}
            {d.route !== "off" && (
                <>
                    {config.cleanup_escalation_overridden && (
                        <p class="warn">
                            <code>ZORVIK_CLEANUP_ESCALATION</code> is set in your environment and overrides this. The
                            mode selected below is the one in force; anything chosen here is written to the config file
                            but has no effect while the variable is set.
                        </p>
                    )}
                    <ChoiceGroup
                        name="escalation"
                        legend="When to use the model"
                        options={ESCALATION_OPTIONS}
                        value={d.escalation}
                        onPick={(v) => set({ escalation: v })}
                        tight
                    />
                </>
            )}
            <label>
                Timeout (ms)
                <input type="number" min={200} step={100} value={d.timeout} onInput={field("timeout")} />
            </label>
            {!valid && <p class="warn">Timeout must be a whole number of at least 200 ms.</p>}
            <label>
                Translate into
                <input type="text" value={d.language} placeholder="English" onInput={field("language")} />
            </label>
            <p class="note">
                {"The language " + translateKey + " puts the selected text into. Leave it blank for English. "}
                <HintBubble label="the translation language">
                    <HintP>
                        Any language, named the way you would say it — <i>German</i>, <i>Brazilian Portuguese</i>,{" "}
                        <i>日本語</i>.
                    </HintP>
                    <HintP>
                        <b>This runs wherever you answered the question above</b>, so with the model running nowhere,
                        translation reports that it needs somewhere rather than falling back to anything.
                    </HintP>
                </HintBubble>
            </p>
            {!canTranslate && (
                <p class="warn">
                    {"The model has nowhere to run, so " +
                        translateKey +
                        " cannot translate anything. Unlike cleanup, there is no fallback — a translation is either the model's or nothing."}
                </p>
            )}
            {config.translate_language_overridden && (
                <p class="warn">
                    <code>ZORVIK_TRANSLATE_LANGUAGE</code> is set in your environment and overrides this. The language
                    above is the one in force; anything saved here goes to the config file and is overruled again on the
                    next start.
                </p>
            )}
            <div class="row">
                <button
                    type="button"
                    class="primary"
                    disabled={!valid}
                    onClick={() => sendCoreQuietly(cleanupCommand(d, config) as never)}
                >
                    Save
                </button>
            </div>
        </section>
    );
}
