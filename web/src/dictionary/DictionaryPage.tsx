// The Dictionary tab: small edits the engine applies to dictionary.toml, and the raw file.
// Nothing changes locally: the page redraws from the engine's next dictionary event.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText } from "../bridge";
import { sendCore, useEngineEvents } from "../shared/core";
import { type DictionaryEvent, type DictionaryView } from "../shared/engine";
import {
    addVocabularyEdits,
    charCount,
    DEFAULT_DICTIONARY_TEXT,
    dictionaryErrorText,
    type Edit,
    libraryCounts,
    renameEdit,
    termStatus,
} from "./model";
import { SymbolText } from "../shared/glyph";

type Apply = (edits: Edit[]) => void;

const onEnter = (fn: () => void) => (e: KeyboardEvent) => {
    if (e.key === "Enter") {
        e.preventDefault();
        fn();
    }
};
const value = (e: Event) => (e.currentTarget as HTMLInputElement).value;

function Head({ title, stage }: { title: string; stage: "before" | "after" }) {
    return (
        <div class="dict-head">
            <h2>{title}</h2>
            <span class="dict-stage">{stage === "before" ? "before the recogniser" : "after the recogniser"}</span>
        </div>
    );
}

export function DictionaryPage({ dictionary }: { dictionary: DictionaryEvent | null }) {
    const [error, setError] = useState("");
    const [pending, setPending] = useState(false);

    useEngineEvents((p) => {
        if (p.type === "dictionary") {
            setPending(false);
            setError("");
        } else if (p.type === "error" && String(p.message ?? "").startsWith("dictionary:")) {
            setPending(false);
            setError(dictionaryErrorText(String(p.message)));
        }
    });

    if (!dictionary) return <p class="note">Waiting for the core…</p>;

    const apply: Apply = (edits) => {
        setError("");
        setPending(true);
        sendCore({ type: "edit_dictionary", edits }).catch((e) => {
            setPending(false);
            setError(errorText(e));
        });
    };
    const view = dictionary.view;
    const disabled = !view.editable || pending;

    return (
        <div class="dict">
            {error !== "" && <p class="warn dict-error">{error}</p>}
            {!view.editable && (
                <p class="warn">
                    {"The list editors are off for this file: " + view.reason + ". Everything still works — use "}
                    <b>Edit the file directly</b> at the bottom of this page.
                </p>
            )}
            <VocabularyPanel view={view} disabled={disabled} apply={apply} quiet={error === "" && !pending} />
            <LibrariesPanel view={view} disabled={disabled} apply={apply} />
            <FixesPanel view={view} disabled={disabled} apply={apply} />
            <FillersPanel view={view} disabled={disabled} apply={apply} />
            <RawDictionaryEditor dictionary={dictionary} />
        </div>
    );
}

function VocabularyPanel(props: { view: DictionaryView; disabled: boolean; apply: Apply; quiet: boolean }) {
    const { view, disabled, apply, quiet } = props;
    const [termInput, setTermInput] = useState("");
    const [heardInput, setHeardInput] = useState("");
    const [justAdded, setJustAdded] = useState<string | null>(null);
    const [fixFor, setFixFor] = useState<string | null>(null);
    const status = termStatus(termInput, view);
    const canAdd = !disabled && status.term !== "" && !status.tooLong && !status.known;

    const add = () => {
        if (!canAdd) return;
        apply(addVocabularyEdits(status.term, heardInput));
        setJustAdded(heardInput.trim() === "" ? status.term : null);
        setTermInput("");
        setHeardInput("");
    };
    const excess = view.effective_terms - view.prompt_cap;
    const anyLibrary = view.packs.some((p) => p.enabled);

    return (
        <section class="panel">
            <Head title="Words to expect" stage="before" />
            <p class="note">
                These are handed to the recogniser as a hint before it decodes anything, which is the cheapest accuracy
                there is. It is a <b>nudge, not a guarantee</b> — and it is weakest on short acronyms that sound like
                ordinary words, which is usually why somebody is here. When a word keeps coming out wrong, the exact fix
                is in the next panel.
            </p>
            <div class="dict-add">
                <input
                    class="dict-term"
                    placeholder="Word or phrase"
                    value={termInput}
                    disabled={disabled}
                    onInput={(e) => setTermInput(value(e))}
                    onKeyDown={onEnter(add)}
                />
                <span>usually heard as</span>
                <input
                    class="dict-term"
                    placeholder="optional"
                    value={heardInput}
                    disabled={disabled}
                    onInput={(e) => setHeardInput(value(e))}
                    onKeyDown={onEnter(add)}
                />
                <button class="btn primary" disabled={!canAdd} onClick={add}>
                    Add
                </button>
            </div>
            {status.known && <p class="note">{"Zorvik already knows " + status.term + "."}</p>}
            {status.tooLong && (
                <p class="note">
                    {"That is " +
                        charCount(status.term) +
                        " characters. A term is at most " +
                        view.max_term_chars +
                        " — longer than that is a sentence, and a sentence biases nothing."}
                </p>
            )}
            {heardInput.trim() === "" && (
                <p class="note">
                    Fill in the second box if you already know what it comes out as. That writes an exact fix at the
                    same time, and the exact fix is the one that always works.
                </p>
            )}
            {justAdded !== null && quiet && (
                <div class="dict-followup">
                    <span>
                        Added <b>{justAdded}</b>. If it still comes out wrong, say what you hear instead and Zorvik will
                        fix it exactly.
                    </span>
                    <button disabled={disabled} onClick={() => setFixFor(justAdded)}>
                        {"Add a fix for " + justAdded}
                    </button>
                    <button onClick={() => setJustAdded(null)}>Dismiss</button>
                </div>
            )}
            {view.vocabulary.length === 0 ? (
                <p class="note">
                    {"No words of your own yet" + (anyLibrary ? ", just the built-in libraries below" : "") + "."}
                </p>
            ) : (
                <ul class="dict-list">
                    {view.vocabulary.map((v) => (
                        <VocabularyTermRow
                            key={v.term}
                            term={v.term}
                            inPrompt={v.in_prompt}
                            promptCap={view.prompt_cap}
                            disabled={disabled}
                            apply={apply}
                            fixOpen={fixFor === v.term}
                            toggleFix={() => setFixFor(fixFor === v.term ? null : v.term)}
                            fixed={() => {
                                setFixFor(null);
                                setJustAdded(null);
                            }}
                        />
                    ))}
                </ul>
            )}
            {excess > 0 && (
                <p class="warn">
                    {view.effective_terms +
                        " words, and only the first " +
                        view.prompt_cap +
                        " are sent to the recogniser — past that the prompt costs decode time and accuracy starts to drop. The other " +
                        excess +
                        " still reach the cleanup model, but if one of them matters, give it an exact fix instead."}
                </p>
            )}
        </section>
    );
}

/** A word shown as a button that turns into a field; Enter or leaving commits once, Escape goes back. */
function EditableWord(props: { word: string; title: string; disabled: boolean; commit: (text: string) => void }) {
    const [editing, setEditing] = useState(false);
    const [text, setText] = useState(props.word);
    const done = useRef(false);
    const input = useRef<HTMLInputElement>(null);
    useEffect(() => {
        if (editing) input.current?.focus();
    }, [editing]);
    if (!editing)
        return (
            <button
                class="dict-word"
                title={props.title}
                disabled={props.disabled}
                onClick={() => {
                    done.current = false;
                    setText(props.word);
                    setEditing(true);
                }}
            >
                {props.word}
            </button>
        );
    const finish = (commit: boolean) => {
        if (done.current) return;
        done.current = true;
        setEditing(false);
        if (commit) props.commit(text);
    };
    return (
        <input
            ref={input}
            class="dict-term dict-word"
            value={text}
            onInput={(e) => setText(value(e))}
            onKeyDown={(e) => {
                if (e.key === "Enter") finish(true);
                else if (e.key === "Escape") finish(false);
            }}
            onBlur={() => finish(true)}
        />
    );
}

function VocabularyTermRow(props: {
    term: string;
    inPrompt: boolean;
    promptCap: number;
    disabled: boolean;
    apply: Apply;
    fixOpen: boolean;
    toggleFix: () => void;
    fixed: () => void;
}) {
    const { term, disabled, apply } = props;
    const [heard, setHeard] = useState("");
    const addFix = () => {
        if (heard.trim() === "" || disabled) return;
        apply([{ op: "set_replacement", from: heard.trim(), to: term }]);
        setHeard("");
        props.fixed();
    };
    return (
        <li class="dict-row">
            <div class="dict-row-main">
                <EditableWord
                    word={term}
                    title="Rename"
                    disabled={disabled}
                    commit={(text) => {
                        const edit = renameEdit(term, text);
                        if (edit) apply([edit]);
                    }}
                />
                {!props.inPrompt && (
                    <span class="dict-badge" title={"Only the first " + props.promptCap + " words are sent"}>
                        {"past the " + props.promptCap + "-word limit"}
                    </span>
                )}
                <button class="dict-action" disabled={disabled} onClick={props.toggleFix}>
                    {props.fixOpen ? "Cancel" : "Fix it exactly"}
                </button>
                <button
                    class="dict-action dict-remove"
                    disabled={disabled}
                    onClick={() => apply([{ op: "remove_vocabulary", term }])}
                >
                    Remove
                </button>
            </div>
            {props.fixOpen && (
                <div class="dict-fix">
                    <span>When Zorvik hears</span>
                    <input
                        class="dict-term"
                        placeholder="what it types instead"
                        value={heard}
                        disabled={disabled}
                        onInput={(e) => setHeard(value(e))}
                        onKeyDown={onEnter(addFix)}
                    />
                    <span>
                        write <b>{term}</b>
                    </span>
                    <button class="btn primary" disabled={disabled || heard.trim() === ""} onClick={addFix}>
                        Add fix
                    </button>
                </div>
            )}
        </li>
    );
}

function LibrariesPanel({ view, disabled, apply }: { view: DictionaryView; disabled: boolean; apply: Apply }) {
    const counts = libraryCounts(view);
    return (
        <section class="panel">
            <Head title="Vocabulary libraries" stage="before" />
            <p class="note">
                {"Ready-made vocabularies for a line of work, plus any you add as files of your own. Your own words always take the recogniser's " +
                    view.prompt_cap +
                    " prompt places first; the libraries share what is left — " +
                    (counts.enabled === 0
                        ? "none are on right now"
                        : "right now that is " + counts.inPrompt + " of their " + counts.words + " words") +
                    ". Every word, in the prompt or not, still reaches the cleanup model (up to " +
                    view.llm_cap +
                    "), which is where a big vocabulary earns its keep."}
            </p>
            <ul class="pack-list">
                {view.packs.map((p) => (
                    <li key={p.id} class={p.enabled ? "pack pack-on" : "pack"}>
                        <label class="pack-toggle">
                            <input
                                type="checkbox"
                                checked={p.enabled}
                                disabled={disabled}
                                onChange={(e) => {
                                    const box = e.currentTarget as HTMLInputElement;
                                    apply([{ op: "set_pack_enabled", pack: p.id, enabled: box.checked }]);
                                    // The switch shows what the engine reports, not the click.
                                    box.checked = p.enabled;
                                }}
                            />
                            <b>{p.title}</b>
                            {!p.builtin && <span class="pack-badge">your pack</span>}
                        </label>
                        {p.description !== "" && <p class="note">{p.description}</p>}
                        <details class="pack-words">
                            <summary>{p.words.length + " words"}</summary>
                            <div class="dict-chips">
                                {p.words.map((w) => (
                                    <span key={w} class="dict-chip dict-chip-flat">
                                        {w}
                                    </span>
                                ))}
                            </div>
                        </details>
                    </li>
                ))}
            </ul>
            <p class="note">
                Add a library of your own: drop a <code>.toml</code> file into <code>{view.packs_dir}</code> and it
                appears here, named after the file. Only <code>vocabulary</code> is required — for example:
            </p>
            <pre class="pack-example">
                {
                    'title = "Radiology"\ndescription = "Imaging vocabulary for reports."\nvocabulary = ["MRI", "contrast", "stenosis"]'
                }
            </pre>
        </section>
    );
}

function FixesPanel({ view, disabled, apply }: { view: DictionaryView; disabled: boolean; apply: Apply }) {
    const [from, setFrom] = useState("");
    const [to, setTo] = useState("");
    const canAdd = !disabled && from.trim() !== "" && to.trim() !== "";
    const add = () => {
        if (!canAdd) return;
        apply([{ op: "set_replacement", from: from.trim(), to: to.trim() }]);
        setFrom("");
        setTo("");
    };
    return (
        <section class="panel">
            <Head title="Fixes" stage="after" />
            <p class="note">
                Exact, whole-word, and <b>always applied</b> — after decoding and after the cleanup model, so nothing
                downstream can undo one. This is the tool for a word the recogniser keeps getting wrong. The left-hand
                side ignores capitals; the right-hand side is written exactly as you type it.
            </p>
            <div class="dict-add">
                <span>When it hears</span>
                <input
                    class="dict-term"
                    placeholder="the misheard word"
                    value={from}
                    disabled={disabled}
                    onInput={(e) => setFrom(value(e))}
                    onKeyDown={onEnter(add)}
                />
                <span>write</span>
                <input
                    class="dict-term"
                    placeholder="what it should be"
                    value={to}
                    disabled={disabled}
                    onInput={(e) => setTo(value(e))}
                    onKeyDown={onEnter(add)}
                />
                <button class="btn primary" disabled={!canAdd} onClick={add}>
                    Add
                </button>
            </div>
            {view.replacements.length === 0 ? (
                <p class="note">No fixes yet.</p>
            ) : (
                <ul class="dict-list">
                    {view.replacements.map((r) => (
                        <li key={r.from} class="dict-row">
                            <div class="dict-row-main">
                                <span class="dict-heard">{r.from}</span>
                                <span class="dict-arrow">
                                    <SymbolText text="→" />
                                </span>
                                <EditableWord
                                    word={r.to}
                                    title="Change the correction"
                                    disabled={disabled}
                                    commit={(text) => {
                                        const next = text.trim();
                                        if (next !== "" && next !== r.to)
                                            apply([{ op: "set_replacement", from: r.from, to: next }]);
                                    }}
                                />
                                <button
                                    class="dict-action dict-remove"
                                    disabled={disabled}
                                    onClick={() => apply([{ op: "remove_replacement", from: r.from }])}
                                >
                                    Remove
                                </button>
                            </div>
                        </li>
                    ))}
                </ul>
            )}
            <p class="note">
                Whole words only, so a fix for <code>cat</code> leaves <code>catalogue</code> alone. To delete a word
                rather than correct it, put it in the filler list below.
            </p>
        </section>
    );
}

function FillersPanel({ view, disabled, apply }: { view: DictionaryView; disabled: boolean; apply: Apply }) {
    const [word, setWord] = useState("");
    const canAdd = !disabled && word.trim() !== "";
    const add = () => {
        if (!canAdd) return;
        apply([{ op: "add_filler", word: word.trim() }]);
        setWord("");
    };
    return (
        <section class="panel">
            <Head title="Filler words" stage="after" />
            <p class="note">
                Your own verbal tics, removed from every transcript alongside the built-in “um” and “uh”. Matched
                case-insensitively on the word itself.
            </p>
            <div class="dict-add">
                <input
                    class="dict-term"
                    placeholder="basically"
                    value={word}
                    disabled={disabled}
                    onInput={(e) => setWord(value(e))}
                    onKeyDown={onEnter(add)}
                />
                <button class="btn primary" disabled={!canAdd} onClick={add}>
                    Add
                </button>
            </div>
            {view.extra_fillers.length === 0 ? (
                <p class="note">None of your own yet.</p>
            ) : (
                <div class="dict-chips">
                    {view.extra_fillers.map((w) => (
                        <span key={w} class="dict-chip">
                            {w}
                            <button
                                class="dict-chip-x"
                                aria-label={"Remove " + w}
                                disabled={disabled}
                                onClick={() => apply([{ op: "remove_filler", word: w }])}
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

function RawDictionaryEditor({ dictionary }: { dictionary: DictionaryEvent }) {
    const fileText = dictionary.text || DEFAULT_DICTIONARY_TEXT;
    const [text, setText] = useState(fileText);
    const [changed, setChanged] = useState(false);
    const saved = useRef<string | null>(null);
    const changedRef = useRef(changed);
    changedRef.current = changed;

    // Each new report of the file replaces the editor text, except unsaved typing that the
    // report does not confirm. Keyed on the report alone, so typing after a save is kept.
    useEffect(() => {
        if (changedRef.current && dictionary.text !== saved.current) return;
        setText(dictionary.text || DEFAULT_DICTIONARY_TEXT);
        setChanged(false);
    }, [dictionary]);

    const libraryWords = libraryCounts(dictionary.view).words;
    return (
        <details class="panel dict-raw">
            <summary>
                Edit the file directly
                <span class="note"> — comments, ordering, and anything the panels above do not cover</span>
            </summary>
            <p class="note">
                {"Saved only if it parses; a file that does not is rejected with the error and nothing is written. Counting the " +
                    libraryWords +
                    " built-in terms: " +
                    dictionary.summary}
            </p>
            <textarea
                rows={16}
                spellcheck={false}
                value={text}
                onInput={(e) => {
                    setText((e.currentTarget as HTMLTextAreaElement).value);
                    setChanged(true);
                }}
            />
            <div class="row">
                <button
                    class="primary"
                    disabled={!changed}
                    onClick={() => {
                        saved.current = text;
                        sendCore({ type: "set_dictionary", text }).catch(() => {});
                    }}
                >
                    Save file
                </button>
                <button
                    disabled={!changed}
                    onClick={() => {
                        saved.current = null;
                        setChanged(false);
                        setText(fileText);
                    }}
                >
                    Revert
                </button>
            </div>
            <p class="note path">{dictionary.path}</p>
        </details>
    );
}
