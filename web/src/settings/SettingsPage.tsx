// The Settings tab: five titled sections on one scrolling page with a navigator beside them.
// The page holds no settings itself; each panel reads the engine's config and sends its own
// changes. Appearance and updates live here because no other section owns them.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import type { ConfigEvent, ModelsEvent } from "../shared/engine";
import { chooseTheme, currentTheme, normalizeTheme, type ThemeChoice } from "../shared/theme";
import { AccountSection, StandingNotice } from "./AccountSection";
import { ButtonEditor } from "./buttons/ButtonEditor";
import { DictationChordPanel, HudPlacementPanel, PaletteChordPanel, StartupPanel } from "./ChordPanels";
import { CleanupPanel } from "./CleanupPanel";
import { DisabledAppsPanel, FeedbackPanel, MicrophonePanel, SpeechModelPanel } from "./DevicePanels";
import { IntegrationEditor } from "./IntegrationEditor";
import { ControlsEditor, ModeKeysEditor } from "./SurfacePanels";
import { TeamsPanel } from "../teams/TeamsPanel";

export const SETTINGS_SECTIONS = [
    { id: "cloud", label: "Cloud & account" },
    { id: "dictation", label: "Dictation" },
    { id: "surfaces", label: "Appearance & HUD" },
    { id: "integrations", label: "Integrations & apps" },
    { id: "advanced", label: "Advanced" },
] as const;
export type SectionId = (typeof SETTINGS_SECTIONS)[number]["id"];

export const THEME_OPTIONS: { value: ThemeChoice; label: string; detail: string }[] = [
    {
        value: "dark",
        label: "Dark",
        detail: "Warm graphite. What Zorvik is designed for, and what it has always started as.",
    },
    {
        value: "light",
        label: "Light",
        detail: "The same layout on warm paper — for a bright room, or a pale desktop underneath.",
    },
    {
        value: "system",
        label: "Follow the system",
        detail: "Whichever this computer is set to, changing with it — including when it switches itself in the evening.",
    },
];

export function SettingsPage(props: { config: ConfigEvent | null; models: ModelsEvent | null }) {
    const { config, models } = props;
    const updates = useUpdates();
    if (!config)
        return (
            <div class="settings">
                <p class="note">Waiting for the core…</p>
                <UpdatesPanel updates={updates} />
            </div>
        );
    return (
        <div class="settings settings-ready">
            <SettingsNavigator />
            <div class="settings-sections">
                <SettingsSection id="cloud">
                    <StandingNotice />
                    <AccountSection />
                    <TeamsPanel />
                    <CleanupPanel config={config} />
                </SettingsSection>
                <SettingsSection id="dictation">
                    <DictationChordPanel config={config} />
                    <ModeKeysEditor config={config} />
                    <PaletteChordPanel config={config} />
                    <SpeechModelPanel models={models} />
                    <MicrophonePanel config={config} />
                </SettingsSection>
                <SettingsSection id="surfaces">
                    <StartupPanel />
                    <HudPlacementPanel />
                    <ControlsEditor config={config} />
                    <AppearancePanel />
                    <ButtonEditor config={config} />
                </SettingsSection>
                <SettingsSection id="integrations">
                    <FeedbackPanel config={config} />
                    <DisabledAppsPanel config={config} />
                    <IntegrationEditor config={config} />
                </SettingsSection>
                <SettingsSection id="advanced">
                    <UpdatesPanel updates={updates} />
                </SettingsSection>
            </div>
        </div>
    );
}

function sectionLabel(id: SectionId): string {
    return SETTINGS_SECTIONS.find((s) => s.id === id)!.label;
}

export function SettingsSection(props: { id: SectionId; children: ComponentChildren }) {
    return (
        <section
            class="settings-section"
            id={"settings-" + props.id}
            tabIndex={-1}
            aria-labelledby={"settings-" + props.id + "-label"}
        >
            <h2 class="settings-section-title" id={"settings-" + props.id + "-label"}>
                {sectionLabel(props.id)}
            </h2>
            {props.children}
        </section>
    );
}

/** The first section, in page order, that lies in the band; none in the band keeps the last. */
export function currentSection(inView: ReadonlySet<string>, previous: SectionId): SectionId {
    return SETTINGS_SECTIONS.find((s) => inView.has(s.id))?.id ?? previous;
}

function SettingsNavigator() {
    const [current, setCurrent] = useState<SectionId>("cloud");
    useEffect(() => {
        if (typeof IntersectionObserver === "undefined") return;
        const elements = SETTINGS_SECTIONS.map((s) => document.getElementById("settings-" + s.id)).filter(
            (e): e is HTMLElement => e !== null,
        );
        if (elements.length === 0) return;
        const inView = new Set<string>();
        const watcher = new IntersectionObserver(
            (entries) => {
                for (const e of entries) {
                    const id = e.target.id.slice("settings-".length);
                    if (e.isIntersecting) inView.add(id);
                    else inView.delete(id);
                }
                setCurrent((prev) => currentSection(inView, prev));
            },
            { rootMargin: "-20% 0px -60% 0px" },
        );
        for (const e of elements) watcher.observe(e);
        return () => watcher.disconnect();
    }, []);
    return (
        <nav class="settings-nav" aria-label="Settings sections">
            {SETTINGS_SECTIONS.map((s) => (
                <button
                    type="button"
                    key={s.id}
                    class={s.id === current ? "settings-nav-item settings-nav-current" : "settings-nav-item"}
                    aria-current={s.id === current ? "true" : undefined}
                    onClick={() => {
                        const el = document.getElementById("settings-" + s.id);
                        if (!el) return;
                        el.scrollIntoView({ block: "start" });
                        el.focus({ preventScroll: true });
                    }}
                >
                    {s.label}
                </button>
            ))}
        </nav>
    );
}

function AppearancePanel() {
    const [chosen, setChosen] = useState<ThemeChoice>(currentTheme);
    const [error, setError] = useState<string | null>(null);
    useEffect(() => {
        let live = true;
        invoke<Record<string, unknown>>("get_ui_prefs").then(
            (prefs) => {
                const t = normalizeTheme(prefs?.theme);
                if (live && t) setChosen(t);
            },
            () => {},
        );
        return () => {
            live = false;
        };
    }, []);
    const pick = async (value: ThemeChoice) => {
        setError(null);
        setChosen(value);
        chooseTheme(value);
        try {
            const prefs = await invoke<Record<string, unknown>>("get_ui_prefs");
            await invoke("set_ui_prefs", { prefs: { ...prefs, theme: value } });
        } catch (e) {
            setError(errorText(e));
        }
    };
    return (
        <section class="panel">
            <h3>Appearance</h3>
            <p class="note">
                Applies to every window at once — the settings window, the floating bar, and the recording display over
                whatever you are dictating into. It takes effect as you choose it.
            </p>
            <fieldset class="choices">
                <legend>Theme</legend>
                {THEME_OPTIONS.map((o) => (
                    <label class="choice" key={o.value}>
                        <input
                            type="radio"
                            name="theme"
                            value={o.value}
                            checked={chosen === o.value}
                            onChange={() => void pick(o.value)}
                        />
                        <span>
                            <b>{o.label}</b>
                            <span class="note">{o.detail}</span>
                        </span>
                    </label>
                ))}
            </fieldset>
            {error !== null && (
                <p class="warn">
                    {"The theme changed, but it could not be saved, so it will go back on the next start: " + error}
                </p>
            )}
        </section>
    );
}

type UpdatePhase =
    | { phase: "idle" | "checking" | "current" | "ready" }
    | { phase: "available"; update: Update }
    | { phase: "downloading"; update: Update; percent: number | null }
    | { phase: "failed"; error: string };

interface Update {
    version: string;
    notes?: string | null;
}

function asUpdate(v: unknown): Update | null {
    if (!v || typeof v !== "object") return null;
    const u = v as Record<string, unknown>;
    if (typeof u.version !== "string") return null;
    return { version: u.version, notes: typeof u.body === "string" ? u.body : (u.notes as string | null) };
}

export function updateText(p: UpdatePhase): { tone: "note" | "warn"; text: string } | null {
    switch (p.phase) {
        case "current":
            return { tone: "note", text: "You are on the latest version." };
        case "available":
            return {
                tone: "note",
                text:
                    "Version " +
                    p.update.version +
                    " is available" +
                    (p.update.notes ? " — " + p.update.notes : "") +
                    ". Installing takes a few seconds; Zorvik restarts when you say so.",
            };
        case "downloading":
            return {
                tone: "note",
                text:
                    "Downloading" +
                    (p.percent === null ? "…" : " — " + p.percent + "%") +
                    " The update is verified before it is installed.",
            };
        case "ready":
            return {
                tone: "note",
                text: "Installed. The new version runs from the next start — restart now, or just leave it for the next sign-in.",
            };
        case "failed":
            return { tone: "warn", text: "Update failed: " + p.error + ". Nothing was changed." };
        default:
            return null;
    }
}

/** Downloaded and total bytes so far; `total` 0 while the size is unknown. */
export interface DownloadCount {
    total: number;
    done: number;
}

/** One "updater://progress" report applied to the count; the percent, or null while the size is unknown. */
export function downloadProgress(
    count: DownloadCount,
    report: unknown,
): { count: DownloadCount; percent: number | null } {
    const r =
        report && typeof report === "object" ? (report as { event?: unknown; data?: Record<string, unknown> }) : {};
    let next = count;
    if (r.event === "Started") {
        const length = r.data?.contentLength;
        next = { total: typeof length === "number" && length > 0 ? length : 0, done: 0 };
    } else if (r.event === "Progress") {
        const chunk = r.data?.chunkLength;
        next = { ...count, done: count.done + (typeof chunk === "number" ? chunk : 0) };
    }
    const percent = next.total > 0 ? Math.min(100, Math.floor((next.done / next.total) * 100)) : null;
    return { count: next, percent };
}

type UpdatesState = ReturnType<typeof useUpdates>;

// Held by the page rather than the panel: the panel moves when the first config arrives, and a
// download under way must not lose its phase with it.
function useUpdates() {
    const [version, setVersion] = useState("…");
    const [phase, setPhase] = useState<UpdatePhase>({ phase: "idle" });
    const page = useRef(new Subscriptions());
    useEffect(() => {
        const subs = page.current;
        invoke<string>("plugin:app|version").then(
            (v) => {
                if (!subs.isClosed && typeof v === "string") setVersion(v);
            },
            () => {},
        );
        invoke("plugin:updater|check").then(
            (u) => {
                const found = asUpdate(u);
                // A late answer must not undo what the user started meanwhile (a check, a download).
                if (!subs.isClosed && found)
                    setPhase((p) => (p.phase === "idle" ? { phase: "available", update: found } : p));
            },
            () => {},
        );
        return () => subs.close();
    }, []);
    // Answers that come after the page closed are dropped.
    const set = (p: UpdatePhase | ((old: UpdatePhase) => UpdatePhase)) => {
        if (!page.current.isClosed) setPhase(p);
    };
    const check = () => {
        set({ phase: "checking" });
        invoke("plugin:updater|check").then(
            (u) => {
                const found = asUpdate(u);
                set(found ? { phase: "available", update: found } : { phase: "current" });
            },
            (e) => set({ phase: "failed", error: errorText(e) }),
        );
    };
    const install = (update: Update) => {
        set({ phase: "downloading", update, percent: null });
        // The shell reports the download to this window while the call runs.
        const progress = new Subscriptions();
        let count: DownloadCount = { total: 0, done: 0 };
        progress.listen("updater://progress", (report) => {
            const next = downloadProgress(count, report);
            count = next.count;
            set((p) => (p.phase === "downloading" ? { ...p, percent: next.percent } : p));
        });
        invoke("plugin:updater|download_and_install").then(
            () => {
                progress.close();
                set({ phase: "ready" });
            },
            (e) => {
                progress.close();
                set({ phase: "failed", error: errorText(e) });
            },
        );
    };
    return { version, phase, check, install };
}

function UpdatesPanel(props: { updates: UpdatesState }) {
    const { version, phase, check, install } = props.updates;
    const shown = updateText(phase);
    return (
        <section class="panel">
            <h3>
                Updates{" "}
                <HintBubble label="Updates">
                    <HintP>
                        Updates are downloaded from Zorvik’s own server and verified against a signing key before
                        anything is installed — a file that does not verify is refused, not risked.
                    </HintP>
                </HintBubble>
            </h3>
            <p class="note">{"Zorvik " + version + "."}</p>
            <div class="row">
                {phase.phase === "available" ? (
                    <button type="button" class="primary" onClick={() => install(phase.update)}>
                        {"Install " + phase.update.version}
                    </button>
                ) : phase.phase === "ready" ? (
                    <button
                        type="button"
                        class="primary"
                        onClick={() => invoke("plugin:process|restart").catch(() => {})}
                    >
                        Restart Zorvik
                    </button>
                ) : (
                    <button
                        type="button"
                        disabled={phase.phase === "checking" || phase.phase === "downloading"}
                        onClick={check}
                    >
                        {phase.phase === "checking" ? "Checking…" : "Check for updates"}
                    </button>
                )}
            </div>
            {shown && <p class={shown.tone}>{shown.text}</p>}
        </section>
    );
}
