// The main window: header with state and meter, status lines, readiness, and the six tabs.
import { useCallback, useEffect, useState } from "preact/hooks";
import { AccountPanel } from "../account/AccountPanel";
import { Subscriptions } from "../bridge";
import { DictionaryPage } from "../dictionary/DictionaryPage";
import { HelpPage } from "../help/HelpPage";
import { useHistoryCache } from "../library/historyCache";
import { LibraryPage } from "../library/LibraryPage";
import { MeetingsPage } from "../meetings/MeetingsPage";
import {
    chordLabel,
    chordOf,
    type CoreLink,
    type FeedEntry,
    sendCoreQuietly,
    stateLabel,
    UI_PROTOCOL,
    useCoreLink,
} from "../shared/core";
import { LevelMeter, meterModeOf } from "../shared/meter";
import { OPEN_SECTION_EVENT, PointerText, revealSection } from "../shared/navigate";
import { SettingsPage } from "../settings/SettingsPage";
import { describeEvent } from "./describe";
import { ReadinessPanel } from "./ReadinessPanel";

export const MAIN_TABS = ["settings", "dictionary", "activity", "history", "meetings", "help"] as const;
export type MainTab = (typeof MAIN_TABS)[number];
export const TAB_LABELS: Partial<Record<MainTab, string>> = { history: "Library" };

export function tabLabel(tab: MainTab): string {
    return TAB_LABELS[tab] ?? tab.charAt(0).toUpperCase() + tab.slice(1);
}

const FREE_STATES = new Set(["free", "hands_free", "hands_free_finishing"]);

export function MainWindow() {
    const link = useCoreLink(true);
    const [tab, setTab] = useState<MainTab>("settings");
    useHistoryCache(link.ready.value !== null);
    // A tab is drawn afresh each time it is chosen, so it opens at its top rather than at the
    // scroll offset the tab before it was left at.
    const openTab = useCallback((next: MainTab) => {
        setTab(next);
        window.scrollTo(0, 0);
    }, []);

    useEffect(() => {
        const subs = new Subscriptions();
        // The shell's ask for a tab (the tray's Settings).
        subs.listen("zorvik://show-tab", (p) => {
            if (typeof p !== "string" || !(MAIN_TABS as readonly string[]).includes(p)) return;
            openTab(p as MainTab);
        });
        const toSection = (e: Event) => {
            setTab("settings");
            revealSection(String((e as CustomEvent).detail));
        };
        document.addEventListener(OPEN_SECTION_EVENT, toSection);
        return () => {
            subs.close();
            document.removeEventListener(OPEN_SECTION_EVENT, toSection);
        };
    }, [openTab]);

    const state = link.state.value;
    const ready = link.ready.value;
    const config = link.config.value;
    const models = link.models.value;
    const failure = link.failure.value;
    const notReady = models !== null && models.dictation_available === false;
    const freeRunning = FREE_STATES.has(state);
    const chord = chordLabel(chordOf(config, ready));

    return (
        <main class="shell">
            <header>
                <div>
                    <div class="header-title">
                        <h1>Zorvik</h1>
                        <span class="status">
                            <LevelMeter mode={meterModeOf(state)} stillUnfocused />
                            <span class={`pill pill-${state}`}>{stateLabel(state)}</span>
                        </span>
                    </div>
                    <p class="muted">
                        {notReady ? (
                            "Not ready to dictate yet."
                        ) : (
                            <>
                                Hold <kbd>{chord}</kbd> to dictate, double-tap for free mode.
                            </>
                        )}
                    </p>
                </div>
                <div class="header-actions">
                    <button
                        class={freeRunning ? "handsfree handsfree-on" : "handsfree"}
                        disabled={ready === null || notReady}
                        onClick={() => sendCoreQuietly({ type: "toggle" })}
                    >
                        {freeRunning ? "Finish free mode" : "Start free mode"}
                    </button>
                    <AccountPanel />
                </div>
            </header>
            {failure !== null ? (
                <p class="warn">{failure}</p>
            ) : ready === null ? (
                <p class="note">Starting the core…</p>
            ) : null}
            {ready !== null && ready.protocol !== UI_PROTOCOL && (
                <p class="warn">
                    {"The core speaks protocol " +
                        ready.protocol +
                        "; this window speaks " +
                        UI_PROTOCOL +
                        ". Some settings may not apply."}
                </p>
            )}
            <ReadinessPanel models={models} permissions={link.permissions.value} />
            <nav class="tabs" aria-label="Main window">
                {MAIN_TABS.map((t) => (
                    <button
                        key={t}
                        class={[t === tab ? "active" : "", t === "help" ? "tab-help" : ""].filter(Boolean).join(" ")}
                        onClick={() => t !== tab && openTab(t)}
                    >
                        {tabLabel(t)}
                    </button>
                ))}
            </nav>
            <TabContent tab={tab} link={link} />
        </main>
    );
}

function TabContent({ tab, link }: { tab: MainTab; link: CoreLink }) {
    const ready = link.ready.value !== null;
    switch (tab) {
        case "dictionary":
            return <DictionaryPage dictionary={link.dictionary.value} />;
        case "activity":
            return (
                <ActivityPanel
                    events={link.events.value}
                    state={link.state.value}
                    ready={ready}
                    clearEvents={link.clearEvents}
                />
            );
        case "meetings":
            return <MeetingsPage ready={ready} />;
        case "history":
            return <LibraryPage ready={ready} />;
        case "settings":
            return <SettingsPage config={link.config.value} models={link.models.value} />;
        case "help":
            return (
                <HelpPage
                    hotkey={chordOf(link.config.value, link.ready.value)}
                    paletteHotkey={link.config.value?.palette_hotkey || "Ctrl+Shift"}
                />
            );
    }
}

export function ActivityPanel(props: { events: FeedEntry[]; state: string; ready: boolean; clearEvents: () => void }) {
    const { events, state, ready, clearEvents } = props;
    const running = state === "free" || state === "hands_free";
    return (
        <section class="panel">
            <div class="row" style={{ marginTop: 0 }}>
                <button disabled={!ready} onClick={() => sendCoreQuietly({ type: "toggle" })}>
                    {running ? "Finish free mode" : "Start free mode"}
                </button>
                <button disabled={!ready} onClick={() => sendCoreQuietly({ type: "reload_config" })}>
                    Reload from disk
                </button>
                <button disabled={events.length === 0} onClick={clearEvents}>
                    Clear
                </button>
            </div>
            {events.length === 0 ? (
                <p class="note">Nothing yet. Dictate something.</p>
            ) : (
                <ul class="feed">
                    {events.map((e, i) => (
                        <li key={events.length - i} class={`feed-${e.type}`}>
                            <PointerText text={describeEvent(e)} />
                        </li>
                    ))}
                </ul>
            )}
        </section>
    );
}
