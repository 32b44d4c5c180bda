// The palette toolbar: a fan of round buttons above a close button at the pointer. A choice,
// the close button or six seconds without the pointer fold it away; a chosen entry runs only
// once the window is hidden, so a grab never captures the toolbar.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { useSurface } from "../shared/core";
import {
    entriesOf,
    FAN_CENTRE,
    FAN_MAX,
    fanAngles,
    fanPoint,
    isImagePath,
    runEntry,
    TOOLBAR_DEFAULT_ENTRIES,
    TOOLBAR_EXPIRE_MS,
    TOOLBAR_FOLD_MS,
    TOOLBAR_RECHECK_MS,
    toolbarReport,
    type ToolbarEntry,
} from "./toolbar";

function BuiltinIcon({ id }: { id: string }) {
    const line = { stroke: "currentColor", "stroke-width": 1.5, fill: "none", "stroke-linecap": "round" } as const;
    const paths: Record<string, string> = {
        selection: "M2 4h12M2 8h9M2 12h11",
        grab: "M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3",
        annotate: "M3 13l1-3 7-7 2 2-7 7zM2 15h12",
        element: "M2 5V2h3M11 2h3v3M5 14H2v-3M9 9l5 2-2 1-1 2z",
        finish: "M3 8.5l3 3 7-7",
    };
    return (
        <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d={paths[id]} {...line} />
        </svg>
    );
}

function EntryIcon({ entry }: { entry: ToolbarEntry }) {
    if (paths.has(entry.id)) return <BuiltinIcon id={entry.id} />;
    if (isImagePath(entry.icon))
        return <img src={"asset://localhost/" + encodeURIComponent(entry.icon)} width={16} height={16} alt="" />;
    const glyph = entry.icon || ([...entry.label][0] ?? "").toUpperCase();
    return (
        <span class="tb-glyph" aria-hidden="true">
            {glyph}
        </span>
    );
}
const paths = new Set(["selection", "grab", "annotate", "element", "finish"]);

export function ToolbarView() {
    useSurface("toolbar");
    const [entries, setEntries] = useState<ToolbarEntry[]>(TOOLBAR_DEFAULT_ENTRIES);
    const [generation, setGeneration] = useState(0);
    const [folding, setFolding] = useState(false);
    const dismissing = useRef(false);
    const inside = useRef(false);
    const expiry = useRef<ReturnType<typeof setTimeout> | null>(null);

    const cancelExpiry = () => {
        if (expiry.current) clearTimeout(expiry.current);
        expiry.current = null;
    };
    const dismiss = async (reason: string): Promise<void> => {
        if (dismissing.current) return;
        dismissing.current = true;
        toolbarReport("dismiss: " + reason);
        setFolding(true);
        await new Promise((r) => setTimeout(r, TOOLBAR_FOLD_MS));
        await invoke("toolbar_dismiss").catch(() => {});
        cancelExpiry();
        dismissing.current = false;
        setFolding(false);
        setGeneration((g) => g + 1);
    };
    const armRef = useRef<(ms?: number) => void>(() => {});
    armRef.current = (ms = TOOLBAR_EXPIRE_MS) => {
        cancelExpiry();
        expiry.current = setTimeout(() => {
            if (inside.current) armRef.current(TOOLBAR_RECHECK_MS);
            else void dismiss("expired");
        }, ms);
    };

    useEffect(() => {
        toolbarReport("page mounted");
        armRef.current();
        const subs = new Subscriptions();
        subs.listen("toolbar://shown", () => {
            toolbarReport("shown event received");
            dismissing.current = false;
            setFolding(false);
            setGeneration((g) => g + 1);
            armRef.current();
        });
        subs.listen("core://event", (p) => {
            const e = p as { type?: unknown; open?: unknown; actions?: unknown } | null;
            if (!e || e.type !== "toolbar" || e.open !== true) return;
            const list = entriesOf(e.actions);
            if (list) setEntries(list);
        });
        return () => {
            subs.close();
            cancelExpiry();
        };
    }, []);

    const drawn = entries.slice(0, FAN_MAX);
    const hidden = entries.slice(FAN_MAX);
    useEffect(() => {
        if (hidden.length)
            toolbarReport(
                `fan overflow: ${hidden.length} action(s) not shown (${hidden.map((e) => e.id).join(", ")}) \u2014 keys still work`,
            );
    });

    const choose = async (id: string) => {
        toolbarReport("click: " + id);
        await dismiss("chose " + id);
        try {
            await runEntry(id);
        } catch (e) {
            toolbarReport("click FAILED: " + id + ": " + errorText(e));
        }
    };

    // Where each button stands once it has fanned out, for the diagnostic log (the desktop tests
    // read the buttons' boxes from it).
    const reportFan = (stage: HTMLElement) => {
        const boxes = Array.from(stage.querySelectorAll<HTMLElement>(".tb-btn")).map((b) => {
            const r = b.getBoundingClientRect();
            return `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`;
        });
        toolbarReport("fan: " + boxes.join("; "));
    };

    const angles = fanAngles(drawn.length);
    return (
        <div
            class={"tb-stage" + (folding ? " tb-folding" : "")}
            onMouseEnter={() => (inside.current = true)}
            onMouseLeave={() => (inside.current = false)}
            onAnimationEnd={(e) => {
                if (e.animationName === "tb-fan") reportFan(e.currentTarget as HTMLElement);
            }}
        >
            {drawn.map((entry, i) => {
                const { left, top } = fanPoint(angles[i]);
                const tip = entry.key ? `${entry.label} \u2014 ${entry.key}` : entry.label;
                return (
                    <button
                        key={`${generation}:${entry.id}`}
                        type="button"
                        class="tb-btn"
                        title={tip}
                        aria-label={tip}
                        style={{
                            left: left + "px",
                            top: top + "px",
                            "--dx": FAN_CENTRE.x - left + "px",
                            "--dy": FAN_CENTRE.y - top + "px",
                            "--i": String(i),
                        }}
                        onClick={() => void choose(entry.id)}
                    >
                        <EntryIcon entry={entry} />
                        <span class="tb-label">{entry.label}</span>
                        {entry.key && <kbd class="tb-key">{entry.key}</kbd>}
                    </button>
                );
            })}
            <button
                key={`${generation}:close`}
                type="button"
                class="tb-btn tb-close"
                title={"Close the toolbar \u2014 Esc (free mode keeps recording)"}
                aria-label="Close the toolbar"
                style={{
                    left: FAN_CENTRE.x + "px",
                    top: FAN_CENTRE.y + "px",
                    "--dx": "0px",
                    "--dy": "0px",
                    "--i": "0",
                }}
                onClick={() => void dismiss("close button")}
            >
                <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
                    <path d="M3 3l6 6M9 3l-6 6" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
                </svg>
            </button>
        </div>
    );
}
