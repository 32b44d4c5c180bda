// The colour theme and the team the machine acts as: both kept in local storage, which every
// window shares, and followed across windows through the storage-change notification.
import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge";

export type ThemeChoice = "dark" | "light" | "system";
export type DocumentTheme = "instrument-dark" | "instrument-light";

export const THEME_KEY = "zorvik:theme";
export const TEAM_KEY = "zorvik:active-team";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export function normalizeTheme(value: unknown): ThemeChoice | null {
    if (typeof value !== "string") return null;
    switch (value) {
        case "dark":
        case "light":
        case "system":
            return value;
        case "instrument-dark":
        case "legacy":
            return "dark";
        case "instrument-light":
            return "light";
        default:
            return null;
    }
}

export function documentThemeFor(choice: string): DocumentTheme {
    if (choice === "light") return "instrument-light";
    if (choice === "system") {
        try {
            return window.matchMedia(DARK_QUERY).matches ? "instrument-dark" : "instrument-light";
        } catch {
            return "instrument-dark";
        }
    }
    return "instrument-dark";
}

function readStorage(key: string): string | null {
    try {
        return window.localStorage.getItem(key);
    } catch {
        return null;
    }
}

function writeStorage(key: string, value: string | null): void {
    try {
        if (value === null) window.localStorage.removeItem(key);
        else window.localStorage.setItem(key, value);
    } catch {
        // the in-memory value stays in force
    }
}

let current: ThemeChoice = "dark";
let urlOverride = false;
let onThemeStorage: ((e: StorageEvent) => void) | null = null;

export function applyTheme(choice: ThemeChoice): DocumentTheme {
    current = choice;
    const doc = documentThemeFor(choice);
    document.documentElement.setAttribute("data-theme", doc);
    return doc;
}

export function currentTheme(): ThemeChoice {
    return current;
}

export function chooseTheme(choice: ThemeChoice): DocumentTheme {
    const doc = applyTheme(choice);
    writeStorage(THEME_KEY, choice);
    return doc;
}

export function adoptPrefsTheme(value: unknown): ThemeChoice {
    if (urlOverride) return current;
    const choice = normalizeTheme(value);
    if (choice === null || choice === current) return current;
    chooseTheme(choice);
    return choice;
}

function queryTheme(): ThemeChoice | null {
    try {
        return normalizeTheme(new URL(window.location.href).searchParams.get("theme"));
    } catch {
        return null;
    }
}

export function startTheme(): ThemeChoice {
    const fromQuery = queryTheme();
    urlOverride = fromQuery !== null;
    applyTheme(fromQuery ?? normalizeTheme(readStorage(THEME_KEY)) ?? "dark");
    if (!urlOverride) {
        try {
            onThemeStorage = (e: StorageEvent) => {
                if (e.key !== THEME_KEY) return;
                applyTheme(normalizeTheme(e.newValue) ?? "dark");
            };
            window.addEventListener("storage", onThemeStorage);
        } catch {
            // ignored: the window simply does not follow others
        }
        try {
            const mq = window.matchMedia(DARK_QUERY);
            const follow = () => {
                if (current === "system") applyTheme("system");
            };
            if (typeof mq.addEventListener === "function") mq.addEventListener("change", follow);
            else if (typeof mq.addListener === "function") mq.addListener(follow);
        } catch {
            // ignored
        }
    }
    try {
        (window as unknown as { __zorvikTheme: (v: unknown) => ThemeChoice }).__zorvikTheme = (v: unknown) => {
            const choice = normalizeTheme(v);
            if (choice !== null) chooseTheme(choice);
            return current;
        };
    } catch {
        // ignored
    }
    return current;
}

// ---- active team ----

export function validTeamId(value: unknown): string | null {
    if (typeof value !== "string" || value.trim() === "") return null;
    return value;
}

let activeTeam: string | null = null;
let teamLoaded = false;
const teamSubscribers = new Set<(id: string | null) => void>();

function notifyTeam(id: string | null): void {
    for (const cb of [...teamSubscribers]) cb(id);
}

export function currentActiveTeam(): string | null {
    if (!teamLoaded) activeTeam = validTeamId(readStorage(TEAM_KEY));
    return activeTeam;
}

export async function setActiveTeam(id: string | null): Promise<void> {
    activeTeam = id;
    notifyTeam(id);
    writeStorage(TEAM_KEY, id);
    try {
        const prefs = (await invoke("get_ui_prefs")) as Record<string, unknown>;
        await invoke("set_ui_prefs", { prefs: { ...prefs, active_team: id } });
    } catch {
        // the choice stays in force in this run and in local storage
    }
}

export function adoptPrefsTeam(value: unknown): string | null {
    const id = validTeamId(value);
    if (id === activeTeam) return activeTeam;
    activeTeam = id;
    notifyTeam(id);
    writeStorage(TEAM_KEY, id);
    return activeTeam;
}

export function subscribeActiveTeam(cb: (id: string | null) => void): () => void {
    teamLoaded = true;
    activeTeam = validTeamId(readStorage(TEAM_KEY));
    cb(activeTeam);
    teamSubscribers.add(cb);
    let onStorage: ((e: StorageEvent) => void) | null = (e: StorageEvent) => {
        if (e.key !== TEAM_KEY) return;
        activeTeam = validTeamId(e.newValue);
        cb(activeTeam);
    };
    try {
        window.addEventListener("storage", onStorage);
    } catch {
        onStorage = null;
    }
    return () => {
        teamSubscribers.delete(cb);
        if (onStorage) window.removeEventListener("storage", onStorage);
    };
}

// A hook under the name the pages know it by.
/* eslint-disable react-hooks/rules-of-hooks */
export function viewActiveTeam(): string | null {
    const [team, setTeam] = useState<string | null>(currentActiveTeam);
    useEffect(() => subscribeActiveTeam(setTeam), []);
    return team;
}
/* eslint-enable react-hooks/rules-of-hooks */

export function resolveActiveTeam(id: string | null, teams: { id: string }[] | null): string | null {
    if (id === null || teams === null) return null;
    return teams.some((t) => t.id === id) ? id : null;
}

export function isActiveTeamStale(id: string | null, teams: { id: string }[] | null): boolean {
    return id !== null && teams !== null && resolveActiveTeam(id, teams) === null;
}

/** Forgets module state; for unit tests. */
export function resetThemeStoresForTests(): void {
    current = "dark";
    urlOverride = false;
    if (onThemeStorage) window.removeEventListener("storage", onThemeStorage);
    onThemeStorage = null;
    activeTeam = null;
    teamLoaded = false;
    teamSubscribers.clear();
}
