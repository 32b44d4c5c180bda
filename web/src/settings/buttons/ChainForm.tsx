// The chain form inside a button row: where the chain starts, its steps, and where the result
// goes. It only reports edits of the row; nothing is sent from here.
import { STEP_KINDS, STEP_RUNS_ON } from "../../shared/core";
import { BUTTON_INPUTS } from "../../shared/core";
import { swapped } from "../listEditor";
import {
    BUTTON_INPUT_LABELS,
    type ButtonInput,
    type ButtonRow,
    emptyStepRow,
    OUTPUT_ROUTE_LABELS,
    OUTPUT_ROUTES,
    type OutputRoute,
    STEP_KIND_LABELS,
    type StepKind,
    type StepRow,
} from "./model";

export function IntegrationChoice(props: { value: string; working: string[]; onChange: (v: string) => void }) {
    const missing = props.value !== "" && !props.working.includes(props.value);
    return (
        <label>
            Integration
            <select value={props.value} onChange={(e) => props.onChange((e.target as HTMLSelectElement).value)}>
                <option value="">Choose one…</option>
                {props.working.map((n) => (
                    <option key={n} value={n}>
                        {n}
                    </option>
                ))}
                {missing && <option value={props.value}>{props.value + " (missing)"}</option>}
            </select>
        </label>
    );
}

export function RoutePicker(props: {
    label: string;
    value: OutputRoute;
    disabled?: boolean;
    onChange: (r: OutputRoute) => void;
}) {
    return (
        <label>
            {props.label}
            <select
                value={props.value}
                disabled={props.disabled}
                onChange={(e) => props.onChange((e.target as HTMLSelectElement).value as OutputRoute)}
            >
                {OUTPUT_ROUTES.map((r) => (
                    <option key={r} value={r}>
                        {OUTPUT_ROUTE_LABELS[r]}
                    </option>
                ))}
            </select>
        </label>
    );
}

function ClassNote({ kind }: { kind: StepKind }) {
    switch (STEP_RUNS_ON[kind]) {
        case 1:
            return <p class="note">Runs on this machine. Nothing leaves your computer.</p>;
        case 2:
            return (
                <p class="note">A cloud step: Zorvik’s service, your own provider key or a local model serves it.</p>
            );
        default:
            return <p class="warn">Needs your own provider key or a local model.</p>;
    }
}

export function ChainForm(props: {
    row: ButtonRow;
    working: string[];
    translateLanguage: string;
    onChange: (patch: Partial<ButtonRow>) => void;
}) {
    const { row, onChange } = props;
    const steps = row.steps;
    const setStep = (i: number, patch: Partial<StepRow>) =>
        onChange({ steps: steps.map((s, j) => (j === i ? { ...s, ...patch } : s)) });
    const first = steps[0]?.kind;
    return (
        <div class="chain">
            <label>
                Start from
                <select
                    value={row.input}
                    onChange={(e) => onChange({ input: (e.target as HTMLSelectElement).value as ButtonInput })}
                >
                    {BUTTON_INPUTS.map((i) => (
                        <option key={i} value={i}>
                            {BUTTON_INPUT_LABELS[i]}
                        </option>
                    ))}
                </select>
            </label>
            {row.input === "image" && first !== "ocr" && (
                <p class="warn">An image can only be read by a “Text from an image” first step.</p>
            )}
            {row.input !== "image" && first === "ocr" && (
                <p class="warn">“Text from an image” reads an image — set Start from to the image.</p>
            )}
            {steps.map((s, i) => (
                <fieldset class="choices chain-step" key={i}>
                    <legend>{"Step " + (i + 1) + ": " + STEP_KIND_LABELS[s.kind]}</legend>
                    <div class="row">
                        <button
                            type="button"
                            aria-label={"Move step " + (i + 1) + " up"}
                            disabled={i === 0}
                            onClick={() => onChange({ steps: swapped(steps, i, -1) })}
                        >
                            ↑
                        </button>
                        <button
                            type="button"
                            aria-label={"Move step " + (i + 1) + " down"}
                            disabled={i === steps.length - 1}
                            onClick={() => onChange({ steps: swapped(steps, i, 1) })}
                        >
                            ↓
                        </button>
                        <button
                            type="button"
                            class="danger"
                            onClick={() => {
                                const left = steps.filter((_, j) => j !== i);
                                const patch: Partial<ButtonRow> = { steps: left };
                                if ((row.input === "image" && left[0]?.kind !== "ocr") || left.length === 0)
                                    patch.input = "selection";
                                onChange(patch);
                            }}
                        >
                            Remove step
                        </button>
                    </div>
                    <label>
                        Does
                        <select
                            value={s.kind}
                            onChange={(e) => setStep(i, { kind: (e.target as HTMLSelectElement).value as StepKind })}
                        >
                            {STEP_KINDS.map((k) => (
                                <option key={k} value={k}>
                                    {STEP_KIND_LABELS[k]}
                                </option>
                            ))}
                        </select>
                    </label>
                    <ClassNote kind={s.kind} />
                    {s.kind === "ocr" && i > 0 && (
                        <p class="warn">
                            Reading an image only works as the first step — it has no text to take from the step before
                            it.
                        </p>
                    )}
                    {s.kind === "translate" && (
                        <label>
                            Into (leave empty for the Translate setting’s language)
                            <input
                                type="text"
                                value={s.language}
                                placeholder={props.translateLanguage}
                                onInput={(e) => setStep(i, { language: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                    )}
                    {s.kind === "prompt" && (
                        <label>
                            Instruction — applied to the text
                            <textarea
                                rows={2}
                                value={s.prompt}
                                placeholder="Rewrite this as a polite email"
                                onInput={(e) => setStep(i, { prompt: (e.target as HTMLTextAreaElement).value })}
                            />
                        </label>
                    )}
                    {s.kind === "webhook" && (
                        <IntegrationChoice
                            value={s.integration}
                            working={props.working}
                            onChange={(v) => setStep(i, { integration: v })}
                        />
                    )}
                    {s.kind === "command" && (
                        <>
                            <label>
                                Command
                                <input
                                    type="text"
                                    value={s.command}
                                    placeholder="pwsh"
                                    onInput={(e) => setStep(i, { command: (e.target as HTMLInputElement).value })}
                                />
                            </label>
                            <label>
                                Arguments — one per line; {"{payload}"} becomes the JSON file’s path, whose text is this
                                step’s input
                                <textarea
                                    rows={3}
                                    value={s.argsText}
                                    onInput={(e) => setStep(i, { argsText: (e.target as HTMLTextAreaElement).value })}
                                />
                            </label>
                            <label>
                                Timeout (ms)
                                <input
                                    type="number"
                                    min={1000}
                                    step={1000}
                                    value={s.timeoutMs}
                                    onInput={(e) => setStep(i, { timeoutMs: (e.target as HTMLInputElement).value })}
                                />
                            </label>
                        </>
                    )}
                </fieldset>
            ))}
            {steps.length === 0 && <p class="warn">No steps yet — a chain needs at least one.</p>}
            <div class="row">
                <button
                    type="button"
                    onClick={() =>
                        steps.length === 0
                            ? onChange({ steps: [emptyStepRow("ocr")], input: "image" })
                            : onChange({ steps: [...steps, emptyStepRow("translate")] })
                    }
                >
                    Add step
                </button>
            </div>
            <RoutePicker label="With the result" value={row.stdout} onChange={(r) => onChange({ stdout: r })} />
            {steps.some((s) => s.kind === "command") && (
                <p class="note">
                    {row.approved
                        ? "Approved — its programs run without asking. Editing any of them asks again."
                        : "Not yet approved — the first run asks before any program executes."}
                </p>
            )}
        </div>
    );
}
