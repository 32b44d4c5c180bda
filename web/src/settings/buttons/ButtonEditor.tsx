// "Custom buttons": the user's own toolbar and palette buttons, edited as a working copy and
// saved in one command; a saved button can be tested, and the first run of a program asks.
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, Subscriptions } from "../../bridge";
import { HintBubble, HintP } from "../../shared/controls";
import { SymbolText } from "../../shared/glyph";
import { BUTTON_PLACES, chordLabel, sendCoreQuietly } from "../../shared/core";
import { type ConfigEvent, isEvent } from "../../shared/engine";
import { SaveErrors, StaleNotice, swapped, TickRow, useListEditor } from "../listEditor";
import { ChainForm, IntegrationChoice, RoutePicker } from "./ChainForm";
import {
    BUTTON_PLACE_LABELS,
    BUTTON_TEMPLATES,
    type ButtonRow,
    buttonEdit,
    newRow,
    rowOf,
    rowSaved,
    rowUnsaveable,
    templateNeeds,
    templateRequestLink,
    templateRow,
    workingIntegrations,
} from "./model";
import { Glyph } from "../../shared/glyph";

type RunState = "pending" | { outcome: string; detail: string } | { consent: string };

export function ButtonEditor({ config }: { config: ConfigEvent }) {
    const list = useListEditor<ButtonRow>(config, (c) => (c.buttons ?? []).map(rowOf), "config: button");
    const counter = useRef(0);
    const [runs, setRuns] = useState<Record<string, RunState>>({});
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p)) return;
            if (p.type === "action_run")
                setRuns((r) => ({
                    ...r,
                    [String(p.id)]: { outcome: String(p.outcome), detail: String(p.detail ?? "") },
                }));
            else if (p.type === "action_consent")
                setRuns((r) => ({ ...r, [String(p.id)]: { consent: String(p.command ?? "") } }));
        });
        return () => subs.close();
    }, []);
    const rows = list.rows;
    const working = workingIntegrations(config.integrations);
    const saveAll = (all: ButtonRow[]) => list.save({ type: "set_config", buttons: all.map(buttonEdit) });
    const patch = (i: number, p: Partial<ButtonRow>) =>
        list.setRows((all) => all.map((r, j) => (j === i ? { ...r, ...p } : r)));
    const run = (id: string, type: "custom_action" | "approve_action") => {
        setRuns((r) => ({ ...r, [id]: "pending" }));
        sendCoreQuietly({ type, id });
    };
    const addTemplate = (t: (typeof BUTTON_TEMPLATES)[number]) => {
        const next = [...rows, templateRow(t, counter.current++)];
        const clean = !list.edited;
        list.setRows(next);
        if (clean) saveAll(next);
    };
    return (
        <section class="panel">
            <h3>
                Custom buttons{" "}
                <HintBubble label="Custom buttons">
                    <HintP>
                        They appear on the session toolbar (tap <kbd>{chordLabel(config.hotkey ?? "")}</kbd> while
                        recording) and the mode palette (hold it).
                    </HintP>
                    <HintP>
                        A button posts to one of your integrations, runs a program with the context handed over as a
                        JSON file (<code>{"{payload}"}</code> in the arguments, <code>ZORVIK_PAYLOAD</code> in its
                        environment), or runs a chain of steps, each handed the previous one’s text — read the text off
                        a screenshot, translate it, summarize it, apply your own prompt, post it, or run a program on
                        it.
                    </HintP>
                    <HintP>
                        Every step says what it needs before you add it; reading an image happens on this machine, and
                        the first run of any program asks once and remembers.
                    </HintP>
                </HintBubble>
            </h3>
            {list.stale && <StaleNotice what="buttons" onReload={list.reload} />}
            <p class="note">Your own actions, beside the built-in ones.</p>
            <details class="template-library">
                <summary>
                    <b>Template library</b> — ready-made buttons to add with a click
                </summary>
                <div class="template-grid">
                    {BUTTON_TEMPLATES.map((t) => {
                        const added = rows.some((r) => r.id.trim() === t.id);
                        const need = templateNeeds(t);
                        return (
                            <div class="template-card" key={t.id}>
                                <div class="template-head">
                                    <span class="template-icon" aria-hidden="true">
                                        <Glyph text={t.icon} />
                                    </span>
                                    <b>{t.label}</b>
                                </div>
                                <p class="note">{t.description}</p>
                                {need === 1 ? (
                                    <p class="note">Runs on this machine</p>
                                ) : need === 2 ? (
                                    <p class="note">Runs on Zorvik’s service, your own key or a local model</p>
                                ) : (
                                    <p class="warn">Your own key or a local model</p>
                                )}
                                <button
                                    type="button"
                                    title={added ? "Already in your buttons" : "Add “" + t.label + "”"}
                                    aria-label={added ? t.label + ": already in your buttons" : "Add “" + t.label + "”"}
                                    disabled={added}
                                    onClick={() => addTemplate(t)}
                                >
                                    {added ? "Added" : "Add"}
                                </button>
                            </div>
                        );
                    })}
                </div>
                <p class="note">
                    Something missing?{" "}
                    <a
                        class="link"
                        href={templateRequestLink()}
                        onClick={(e) => {
                            e.preventDefault();
                            invoke("plugin:opener|open_url", { url: templateRequestLink() }).catch(() => {});
                        }}
                    >
                        Request a template
                    </a>{" "}
                    <HintBubble label="the template library">
                        <HintP>The library grows from what people ask for.</HintP>
                        <HintP>
                            Every template is an ordinary button once added: edit its key, language or steps below.
                        </HintP>
                    </HintBubble>
                </p>
            </details>
            {rows.map((r, i) => {
                const id = r.id.trim();
                const saved = rowSaved(r, config.buttons ?? []);
                const state = runs[id];
                return (
                    <fieldset class="choices integration" key={r.rowKey}>
                        <legend>{r.label.trim() || id || "New button"}</legend>
                        {r.problem && <p class="warn">{"Refused: " + r.problem}</p>}
                        <div class="row">
                            <button
                                type="button"
                                aria-label="Move up"
                                disabled={i === 0}
                                onClick={() => list.setRows((all) => swapped(all, i, -1))}
                            >
                                ↑
                            </button>
                            <button
                                type="button"
                                aria-label="Move down"
                                disabled={i === rows.length - 1}
                                onClick={() => list.setRows((all) => swapped(all, i, 1))}
                            >
                                ↓
                            </button>
                            <span class="note">Order is draw order — first is leftmost on the fan.</span>
                        </div>
                        <label>
                            Id
                            <input
                                type="text"
                                value={r.id}
                                placeholder="jira"
                                onInput={(e) => patch(i, { id: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            Label
                            <input
                                type="text"
                                value={r.label}
                                placeholder="File a bug"
                                onInput={(e) => patch(i, { label: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            Key (one letter or digit, optional)
                            <input
                                type="text"
                                maxLength={1}
                                value={r.keyChar}
                                placeholder="J"
                                onInput={(e) => patch(i, { keyChar: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            <SymbolText text="Icon (a glyph like ◈, or a path to an svg/png under ~/.zorvik)" />
                            <input
                                class="glyph-field"
                                type="text"
                                value={r.icon}
                                placeholder="◈"
                                onInput={(e) => patch(i, { icon: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <TickRow
                            label="Where it appears"
                            options={BUTTON_PLACES}
                            labels={BUTTON_PLACE_LABELS}
                            ticked={r.where}
                            onChange={(where) => patch(i, { where })}
                        />
                        {r.where.length === 0 && (
                            <p class="warn">No placement ticked — this button would appear nowhere.</p>
                        )}
                        <label>
                            What it does
                            <select
                                value={r.kind}
                                onChange={(e) =>
                                    patch(i, { kind: (e.target as HTMLSelectElement).value as ButtonRow["kind"] })
                                }
                            >
                                <option value="command">Run a program</option>
                                <option value="webhook">Post to an integration</option>
                                <option value="chain">Run a chain of steps</option>
                            </select>
                        </label>
                        {r.kind === "chain" && (
                            <ChainForm
                                row={r}
                                working={working}
                                translateLanguage={config.translate_language ?? ""}
                                onChange={(p) => patch(i, p)}
                            />
                        )}
                        {r.kind === "webhook" && (
                            <>
                                <IntegrationChoice
                                    value={r.integration}
                                    working={working}
                                    onChange={(v) => patch(i, { integration: v })}
                                />
                                {working.length === 0 && (
                                    <p class="warn">No working integrations yet — add one in the panel above first.</p>
                                )}
                            </>
                        )}
                        {r.kind === "command" && (
                            <>
                                <label>
                                    Command
                                    <input
                                        type="text"
                                        value={r.command}
                                        placeholder="bash"
                                        onInput={(e) => patch(i, { command: (e.target as HTMLInputElement).value })}
                                    />
                                </label>
                                <label>
                                    Arguments — one per line; {"{payload}"} becomes the JSON file's path
                                    <textarea
                                        rows={3}
                                        value={r.argsText}
                                        placeholder={"/home/me/zorvik/jira.sh\n{payload}"}
                                        onInput={(e) => patch(i, { argsText: (e.target as HTMLTextAreaElement).value })}
                                    />
                                </label>
                                <label class="choice">
                                    <input
                                        type="checkbox"
                                        checked={r.wait}
                                        onChange={(e) =>
                                            (e.target as HTMLInputElement).checked
                                                ? patch(i, { wait: true })
                                                : patch(i, { wait: false, stdout: "ignore" })
                                        }
                                    />
                                    Wait for it to finish
                                </label>
                                <p class="note">
                                    Waiting is what allows the output to go somewhere; unticked launches and moves on.
                                </p>
                                <RoutePicker
                                    label="With its output"
                                    value={r.stdout}
                                    disabled={!r.wait}
                                    onChange={(s) => patch(i, { stdout: s })}
                                />
                                <label>
                                    Timeout (ms)
                                    <input
                                        type="number"
                                        min={1000}
                                        step={1000}
                                        value={r.timeoutMs}
                                        onInput={(e) => patch(i, { timeoutMs: (e.target as HTMLInputElement).value })}
                                    />
                                </label>
                                <p class="note">
                                    {r.approved
                                        ? "Approved — this command runs without asking. Editing the command or arguments asks again."
                                        : "Not yet approved — the first run asks before anything executes."}
                                </p>
                            </>
                        )}
                        <div class="row">
                            <button
                                type="button"
                                disabled={!saved || r.problem !== "" || state === "pending"}
                                onClick={() => run(id, "custom_action")}
                            >
                                {state === "pending" ? "Running…" : "Test"}
                            </button>
                            {!saved && <span class="note">Save first — Test runs what the config file holds.</span>}
                            <button
                                type="button"
                                class="danger"
                                onClick={() => list.setRows((all) => all.filter((_, j) => j !== i))}
                            >
                                Remove
                            </button>
                        </div>
                        {state && state !== "pending" && "consent" in state && (
                            <>
                                <p class="warn">
                                    First run: this will execute <code>{state.consent}</code>. Approving is remembered
                                    until the command changes.
                                </p>
                                <div class="row">
                                    <button type="button" class="primary" onClick={() => run(id, "approve_action")}>
                                        Approve & run
                                    </button>
                                </div>
                            </>
                        )}
                        {state && state !== "pending" && "outcome" in state && (
                            <p class={state.outcome === "failed" ? "warn" : "note"}>
                                {state.outcome === "started"
                                    ? "Running…"
                                    : (state.outcome === "ok" ? "OK" : "Failed") +
                                      (state.detail ? " — " + state.detail : "")}
                            </p>
                        )}
                    </fieldset>
                );
            })}
            {rows.length === 0 && (
                <p class="note">
                    None yet. A button runs a program (any language — the payload arrives as a JSON file), posts to an
                    integration, or runs a chain of steps — read the text off a screenshot, then translate it, say.
                </p>
            )}
            <SaveErrors errors={list.errors} />
            <div class="row">
                <button type="button" onClick={() => list.setRows((all) => [...all, newRow(counter.current++)])}>
                    Add button
                </button>
                <button type="button" class="primary" disabled={rows.some(rowUnsaveable)} onClick={() => saveAll(rows)}>
                    Save buttons
                </button>
            </div>
        </section>
    );
}
