// Asks the user for what dictation still needs (speech models, keyboard grants); otherwise nothing.
import { useEffect, useState } from "preact/hooks";
import { errorText, invoke } from "../bridge";
import { sendCore, sendCoreQuietly, useEngineEvents } from "../shared/core";
import { type ModelEntry, type ModelsEvent, type PermissionsEvent } from "../shared/engine";
import { SymbolText } from "../shared/glyph";

export const PERMISSION_POLL_MS = 2000;

export function formatModelSize(bytes: number): string {
    if (bytes >= 1048576) return Math.round(bytes / 1048576) + " MB";
    return Math.round(bytes / 1024) + " KB";
}

export type ModelCase = "none" | "chosen-missing" | "unreadable" | "first-run";

/** Which of the panel's cases a models report is in. */
export function modelCase(models: ModelsEvent | null): ModelCase {
    if (!models) return "none";
    const chosen = chosenOption(models);
    if (!models.needs_download && models.dictation_available && !chosen) return "none";
    if (!models.needs_download && models.dictation_available && chosen) return "chosen-missing";
    if (missingModels(models).length === 0) return "unreadable";
    return "first-run";
}

function chosenOption(models: ModelsEvent) {
    const pending = models.pending_dictation;
    if (!pending) return undefined;
    return (models.dictation_options ?? []).find((o) => o.id === pending);
}

function missingModels(models: ModelsEvent): ModelEntry[] {
    return (models.models ?? []).filter((m) => m.present === false);
}

export function ReadinessPanel({
    models,
    permissions,
}: {
    models: ModelsEvent | null;
    permissions: PermissionsEvent | null;
}) {
    return (
        <>
            <ModelDownloadPanel models={models} />
            <PermissionPanel permissions={permissions} />
        </>
    );
}

export function ModelDownloadPanel({ models }: { models: ModelsEvent | null }) {
    const [percents, setPercents] = useState<Record<string, number>>({});
    const [downloading, setDownloading] = useState(false);
    const [error, setError] = useState("");

    useEngineEvents((p) => {
        if (p.type === "model_progress") {
            const id = String(p.model);
            const percent = Number(p.percent);
            setPercents((old) => ({ ...old, [id]: percent }));
        } else if (p.type === "error") {
            setError(String(p.message ?? ""));
        } else if (p.type === "models") {
            setDownloading(false);
        }
    });

    const which = modelCase(models);
    if (!models || which === "none") return null;
    const missing = missingModels(models);
    const total = missing.reduce((sum, m) => sum + (Number(m.bytes) || 0), 0);
    const chosen = chosenOption(models);

    let heading: string;
    let note: string;
    if (which === "chosen-missing") {
        const other = (models.dictation_options ?? []).find((o) => o.active && o.id !== models.pending_dictation);
        heading = "Your chosen speech model is not downloaded";
        note =
            "You have " +
            (chosen?.label ?? "another model") +
            " selected, but the file is not on this machine" +
            (other ? " — Zorvik is dictating with " + other.label + " until it is downloaded" : "") +
            ". It is " +
            formatModelSize(total) +
            ", downloaded once.";
    } else if (which === "unreadable") {
        heading = "The speech model will not load";
        note = "The files are on disk but the engine could not read them. Downloading them again is the fix.";
    } else {
        heading = "One more step";
        note =
            "Zorvik needs its speech models before it can transcribe anything. They are " +
            formatModelSize(total) +
            " and are downloaded once.";
    }

    const download = () => {
        setError("");
        setPercents({});
        setDownloading(true);
        sendCore({ type: "download_models" }).catch((e) => {
            setDownloading(false);
            setError(errorText(e));
        });
    };

    return (
        <section class="panel first-run">
            <h2>{heading}</h2>
            <p class="note">{note}</p>
            <ul class="models">
                {(models.models ?? []).map((m) => (
                    <ModelRow key={m.id} model={m} percent={percents[m.id]} downloading={downloading} />
                ))}
            </ul>
            <div class="row">
                <button class="primary" disabled={downloading} onClick={download}>
                    {downloading
                        ? "Downloading…"
                        : missing.length === 0
                          ? "Download again"
                          : "Download " + formatModelSize(total)}
                </button>
                {!downloading && (
                    <span class="note" style={{ marginTop: 0 }}>
                        Saved to <span class="path">{models.directory}</span>
                    </span>
                )}
            </div>
            {error !== "" && <p class="warn">{error}</p>}
            {downloading && (
                <p class="note">
                    Each file is checked against its published size and SHA-256 before it is kept, so an interrupted
                    download is discarded rather than left behind as a broken model.
                </p>
            )}
        </section>
    );
}

function ModelRow({ model, percent, downloading }: { model: ModelEntry; percent?: number; downloading: boolean }) {
    const done = model.present === true || percent === 100;
    const known = percent !== undefined;
    return (
        <li class="model-row">
            <div class="model-head">
                <span>{model.label}</span>
                <span class="model-size">{done ? "ready" : known ? percent + "%" : formatModelSize(model.bytes)}</span>
            </div>
            {!model.present && (
                <div class="model-bar" role="presentation">
                    <div
                        class={downloading && !known ? "model-fill model-waiting" : "model-fill"}
                        style={{ width: `${known ? percent : 0}%` }}
                    />
                </div>
            )}
            {model.id === "vad" && !done && (
                <p class="note">Optional — without it, note recording splits on fixed windows instead.</p>
            )}
        </li>
    );
}

export interface PermissionVerdict {
    needed: boolean;
    hotkeyOk: boolean;
    typingOk: boolean;
    missing: boolean;
}

export function permissionVerdict(p: PermissionsEvent | null): PermissionVerdict {
    const needed = p !== null && !(p.accessibility === "not_required" && p.post_events === "not_required");
    const hotkeyOk = p !== null && p.accessibility === "granted" && p.tap !== "grant_missing";
    const typingOk = p !== null && p.post_events === "granted";
    return { needed, hotkeyOk, typingOk, missing: needed && !(hotkeyOk && typingOk) };
}

export function PermissionPanel({ permissions }: { permissions: PermissionsEvent | null }) {
    const [error, setError] = useState("");
    const verdict = permissionVerdict(permissions);

    useEffect(() => {
        if (!verdict.missing) return;
        const timer = setInterval(() => sendCoreQuietly({ type: "get_permissions" }), PERMISSION_POLL_MS);
        return () => clearInterval(timer);
    }, [verdict.missing]);

    if (!permissions || !verdict.missing) return null;

    const openPane = (pane: string) => {
        setError("");
        invoke("open_privacy_settings", { pane }).catch((e) => setError(errorText(e)));
    };
    const mic = permissions.mic?.state;

    return (
        <section class="panel first-run">
            <h2>Let Zorvik reach your keyboard</h2>
            <p class="note">
                macOS will not let an app watch the keyboard or type into another window until you say so. Both switches
                are in the same place, and Zorvik needs both: one to notice the dictation hotkey, one to put the
                transcript where your cursor is.
            </p>
            <ul class="models">
                <PermissionRow
                    label="Notice the dictation hotkey"
                    ok={verdict.hotkeyOk}
                    state={permissions.accessibility}
                    waiting="Zorvik cannot see key presses yet."
                />
                <PermissionRow
                    label="Type the transcript at your cursor"
                    ok={verdict.typingOk}
                    state={permissions.post_events}
                    waiting="Zorvik cannot send keystrokes yet — transcripts will go to the clipboard."
                />
            </ul>
            <div class="row">
                <button class="primary" onClick={() => openPane("accessibility")}>
                    Open Accessibility settings
                </button>
                <span class="note" style={{ marginTop: 0 }}>
                    Switch Zorvik on in the list, then come back.
                </span>
            </div>
            <p class="warn">
                After you switch it on, quit Zorvik and open it again. macOS only tells an app about a new permission
                when it starts, so until then this page will keep saying it is not granted — and that will be true.
            </p>
            {(mic === "silent" || mic === "unavailable") && (
                <div class="row">
                    <button onClick={() => openPane("microphone")}>Open Microphone settings</button>
                    <span class="note" style={{ marginTop: 0 }}>
                        {mic === "silent"
                            ? "The microphone opened but recorded pure silence, which is what a denied microphone looks like on macOS — there is no error and no prompt."
                            : "The audio device would not open, so nothing can be recorded."}
                    </span>
                </div>
            )}
            {error !== "" && <p class="warn">{error}</p>}
        </section>
    );
}

function PermissionRow(props: { label: string; ok: boolean; state: string; waiting: string }) {
    return (
        <li class="model-row">
            <div class="model-head">
                <span>{props.label}</span>
                <span class="model-size">
                    <SymbolText text={props.ok ? "✓ on" : props.state === "not_required" ? "not needed" : "not yet"} />
                </span>
            </div>
            {!props.ok && <p class="note">{props.waiting}</p>}
        </li>
    );
}
