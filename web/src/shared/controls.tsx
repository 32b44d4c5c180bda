// Small controls that several panels share.
import { useEffect, useState } from "preact/hooks";

/** The three-dot marker of work under way; with a label it is announced. */
export function BusyDots({ label }: { label?: string }) {
    return label ? (
        <span class="busy" role="status" aria-label={label}>
            <span />
            <span />
            <span />
        </span>
    ) : (
        <span class="busy" aria-hidden="true">
            <span />
            <span />
            <span />
        </span>
    );
}

/** A button that asks once more before it acts; the parent owns the one armed id. */
export function ArmedButton(props: {
    id: string;
    armed: string | null;
    busy: boolean;
    label: string;
    confirm: string;
    warning: string;
    onArm: (id: string | null) => void;
    onDo: () => void;
}) {
    const { id, armed, busy, label, confirm, warning, onArm, onDo } = props;
    if (armed !== id)
        return (
            <button disabled={busy} onClick={() => onArm(id)}>
                {label}
            </button>
        );
    return (
        <div class="row armed">
            <button class="primary" disabled={busy} onClick={onDo}>
                {confirm}
            </button>
            <button disabled={busy} onClick={() => onArm(null)}>
                Keep it
            </button>
            <span class="note">{warning}</span>
        </div>
    );
}

/** How long an armed confirmation waits before it disarms by itself. */
export const ARM_TIMEOUT_MS = 8000;

/**
 * The one armed confirmation of a view: disarms by itself after `ARM_TIMEOUT_MS`, and on Escape
 * anywhere in the window.
 */
export function useArmed<T>(): [T | null, (v: T | null) => void] {
    const [armed, setArmed] = useState<T | null>(null);
    useEffect(() => {
        if (armed === null) return;
        const timer = setTimeout(() => setArmed(null), ARM_TIMEOUT_MS);
        const onKey = (e: KeyboardEvent) => {
            if (e.key === "Escape") setArmed(null);
        };
        window.addEventListener("keydown", onKey);
        return () => {
            clearTimeout(timer);
            window.removeEventListener("keydown", onKey);
        };
    }, [armed]);
    return [armed, setArmed];
}
