// The save protocol of the list editors (buttons, integrations): a working copy of the whole
// list, saved in one command; a config that arrives during unsaved edits leaves them alone and
// says so; the engine's refusals of a save are listed and the edits kept.
import { useEffect, useRef, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { type EngineCommand, sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, isEvent } from "../shared/engine";
import { jsonText } from "./buttons/model";

export function useListEditor<Row>(
    config: ConfigEvent,
    load: (config: ConfigEvent) => Row[],
    refusalPrefix: string,
): {
    rows: Row[];
    /** Takes the rows, or a change of the latest rows (edits in one turn build on each other). */
    setRows: (rows: Row[] | ((latest: Row[]) => Row[])) => void;
    stale: boolean;
    errors: string[];
    reload: () => void;
    save: (command: EngineCommand) => void;
    edited: boolean;
} {
    const [rows, setRowsState] = useState<Row[]>(() => load(config));
    const [stale, setStale] = useState(false);
    const [errors, setErrors] = useState<string[]>([]);
    const snapshot = useRef(jsonText(rows));
    const latest = useRef(rows);
    const pending = useRef(false);
    const first = useRef(true);
    const configRef = useRef(config);
    configRef.current = config;

    const reload = () => {
        const loaded = load(configRef.current);
        latest.current = loaded;
        snapshot.current = jsonText(loaded);
        setRowsState(loaded);
        setStale(false);
        setErrors([]);
    };
    const setRows = (change: Row[] | ((latest: Row[]) => Row[])) => {
        const next = typeof change === "function" ? change(latest.current) : change;
        latest.current = next;
        setRowsState(next);
        if (jsonText(next) === snapshot.current) setStale(false);
    };

    useEffect(() => {
        if (first.current) {
            first.current = false;
            return;
        }
        if (pending.current) {
            pending.current = false;
            reload();
        } else if (jsonText(latest.current) !== snapshot.current) setStale(true);
        else reload();
        // eslint-disable-next-line react-hooks/exhaustive-deps -- runs on each new config only
    }, [config]);

    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "error") return;
            const m = String(p.message ?? "");
            if (!m.startsWith("config:")) return;
            pending.current = false;
            if (m.startsWith(refusalPrefix)) setErrors((prev) => [...prev, m]);
        });
        return () => subs.close();
    }, [refusalPrefix]);

    return {
        rows,
        setRows,
        stale,
        errors,
        reload,
        edited: jsonText(rows) !== snapshot.current,
        save(command) {
            setErrors([]);
            pending.current = true;
            sendCoreQuietly(command);
        },
    };
}

export function StaleNotice(props: { what: string; onReload: () => void }) {
    return (
        <p class="warn stale-notice">
            {"The settings file was saved while you were editing, so these " +
                props.what +
                " may be out of date. Your unsaved changes are kept — Save will overwrite what is on disk. "}
            <button type="button" class="link" onClick={props.onReload}>
                Discard mine and reload
            </button>
        </p>
    );
}

export function SaveErrors({ errors }: { errors: string[] }) {
    return (
        <>
            {errors.map((e, i) => (
                <p class="warn save-error" key={i}>
                    {e + " — nothing was saved."}
                </p>
            ))}
        </>
    );
}

/** Moves the item at `i` by `by` places (a swap with its neighbour). */
export function swapped<T>(list: T[], i: number, by: -1 | 1): T[] {
    const j = i + by;
    if (j < 0 || j >= list.length) return list;
    const out = [...list];
    [out[i], out[j]] = [out[j], out[i]];
    return out;
}

/** A row of check boxes over a fixed list; the ticked values keep the order they were ticked in. */
export function TickRow(props: {
    label: string;
    options: readonly string[];
    labels: Record<string, string>;
    ticked: string[];
    onChange: (ticked: string[]) => void;
}) {
    return (
        <div class="row integration-events" role="group" aria-label={props.label}>
            {props.options.map((o) => (
                <label class="choice integration-event" key={o}>
                    <input
                        type="checkbox"
                        checked={props.ticked.includes(o)}
                        onChange={(e) =>
                            props.onChange(
                                (e.target as HTMLInputElement).checked
                                    ? [...props.ticked, o]
                                    : props.ticked.filter((x) => x !== o),
                            )
                        }
                    />
                    {props.labels[o]}
                </label>
            ))}
        </div>
    );
}
