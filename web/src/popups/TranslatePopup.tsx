// A translation of the selected text, with Copy, Replace (the engine types it in place) and Close.
import { useEffect, useState } from "preact/hooks";
import { errorText, invoke } from "../bridge";
import { sendCore, usePopupPayload } from "../shared/core";

interface Translation {
    original: string;
    text: string;
    language: string;
}

export function TranslatePopup() {
    const t = usePopupPayload<Translation>("translate_current", "translate://payload", "translate");
    const [flash, setFlash] = useState("");
    useEffect(() => setFlash(""), [t]);
    if (!t) return null;
    const copy = () =>
        invoke("translate_copy", { text: t.text }).then(
            () => setFlash("Copied"),
            (e) => setFlash(errorText(e)),
        );
    const replace = () =>
        sendCore({ type: "insert_text", text: t.text }).then(
            () => invoke("translate_dismiss").catch(() => {}),
            (e) => setFlash(errorText(e)),
        );
    return (
        <main class="translate">
            <header class="translate-head">
                <span class="lang">{t.language}</span>
                <span class="original" title={t.original}>
                    {t.original}
                </span>
            </header>
            <p class="body">{t.text}</p>
            <footer class="translate-foot">
                <button onClick={copy}>Copy</button>
                <button class="primary" onClick={replace}>
                    Replace
                </button>
                <span class="flash" role="status">
                    {flash}
                </span>
                <button title="Close — Esc" onClick={() => invoke("translate_dismiss").catch(() => {})}>
                    Close
                </button>
            </footer>
        </main>
    );
}
