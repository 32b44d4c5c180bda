// The quick-add card: one line that adds a word or short phrase to the dictionary's vocabulary.
import { useEffect, useRef, useState } from "preact/hooks";
import { invoke, Subscriptions } from "../bridge";
import { Glyph } from "../shared/glyph";
import { sendCore, useEngineEvents, useSurface } from "../shared/core";

export const DICTADD_MAX_CHARS = 40;
/** How long the card waits for the engine's verdict on a word before it closes anyway. */
export const DICTADD_VERDICT_MS = 4000;

export function DictAddCard() {
    useSurface("dictadd");
    const input = useRef<HTMLInputElement>(null);
    const [term, setTerm] = useState("");
    const [refusal, setRefusal] = useState("");
    const waiting = useRef<ReturnType<typeof setTimeout> | null>(null);

    const stopWaiting = () => {
        if (waiting.current !== null) clearTimeout(waiting.current);
        waiting.current = null;
    };
    const close = () => {
        stopWaiting();
        setTerm("");
        setRefusal("");
        invoke("dictadd_close").catch(() => {});
    };
    // A word the engine refuses stays in the card with the engine's reason; a kept one closes it.
    useEngineEvents((e) => {
        if (waiting.current === null) return;
        if (e.type === "dictionary") close();
        else if (e.type === "error" && typeof e.message === "string" && e.message.startsWith("dictionary:")) {
            stopWaiting();
            setRefusal(e.message.slice("dictionary:".length).trim());
            input.current?.focus();
        }
    });
    useEffect(() => {
        input.current?.focus();
        const subs = new Subscriptions();
        subs.listen("dictadd://shown", () => {
            stopWaiting();
            setTerm("");
            setRefusal("");
            input.current?.focus();
        });
        return () => {
            subs.close();
            stopWaiting();
        };
    }, []);

    const add = () => {
        const t = term.trim();
        if (t === "") return close();
        setRefusal("");
        stopWaiting();
        waiting.current = setTimeout(close, DICTADD_VERDICT_MS);
        sendCore({ type: "edit_dictionary", edits: [{ op: "add_vocabulary", term: t }] }).catch(close);
    };
    return (
        <div class="da-card">
            <div class="da-title" id="da-title">
                Add to dictionary
            </div>
            <div class="da-row">
                <input
                    ref={input}
                    maxLength={DICTADD_MAX_CHARS}
                    placeholder="word or short phrase"
                    aria-labelledby="da-title"
                    value={term}
                    onInput={(e) => setTerm((e.target as HTMLInputElement).value)}
                    onKeyDown={(e) => {
                        if (e.key === "Enter") add();
                        else if (e.key === "Escape") close();
                    }}
                />
                <button class="da-add" disabled={term.trim() === ""} onClick={add}>
                    Add
                </button>
                <button class="da-cancel" title="Cancel — Esc" aria-label="Cancel" onClick={close}>
                    <Glyph text="✕" />
                </button>
            </div>
            {refusal && (
                <div class="da-refused" role="alert">
                    {refusal}
                </div>
            )}
        </div>
    );
}
