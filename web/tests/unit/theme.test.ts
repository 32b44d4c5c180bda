// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../../src/bridge";
import { makeFakeBridge } from "../../src/fake";
import {
    adoptPrefsTeam,
    adoptPrefsTheme,
    chooseTheme,
    currentActiveTeam,
    currentTheme,
    isActiveTeamStale,
    normalizeTheme,
    resetThemeStoresForTests,
    resolveActiveTeam,
    setActiveTeam,
    startTheme,
    subscribeActiveTeam,
    validTeamId,
} from "../../src/shared/theme";

const docTheme = () => document.documentElement.getAttribute("data-theme");
const setAddress = (search: string) => window.history.replaceState(null, "", "/index.html" + search);
const storageEvent = (key: string, newValue: string | null) =>
    window.dispatchEvent(new StorageEvent("storage", { key, newValue }));

beforeEach(() => {
    resetThemeStoresForTests();
    localStorage.clear();
    setAddress("");
});
afterEach(() => setBridge(null));

describe("theme store", () => {
    it.each([
        ["dark", "dark"],
        ["light", "light"],
        ["system", "system"],
        ["instrument-dark", "dark"],
        ["legacy", "dark"],
        ["instrument-light", "light"],
        ["Dark", null],
        ["", null],
        [3, null],
        [null, null],
    ])("normalizeTheme(%j) is %j", (value, out) => {
        expect(normalizeTheme(value)).toBe(out);
    });

    it("a stored 'legacy' starts dark; an unknown stored value falls back to dark", () => {
        localStorage.setItem("zorvik:theme", "legacy");
        startTheme();
        expect(docTheme()).toBe("instrument-dark");
        resetThemeStoresForTests();
        localStorage.setItem("zorvik:theme", "purple");
        expect(startTheme()).toBe("dark");
    });

    it("the address's theme wins, is not kept, ignores the preferences and other windows, but obeys __zorvikTheme", () => {
        localStorage.setItem("zorvik:theme", "dark");
        setAddress("?theme=instrument-light");
        startTheme();
        expect(docTheme()).toBe("instrument-light");
        expect(localStorage.getItem("zorvik:theme")).toBe("dark");
        expect(adoptPrefsTheme("dark")).toBe("light");
        storageEvent("zorvik:theme", "dark");
        expect(docTheme()).toBe("instrument-light");
        const set = (window as unknown as { __zorvikTheme: (v: unknown) => string }).__zorvikTheme;
        expect(set("nonsense")).toBe("light");
        expect(set("dark")).toBe("dark");
        expect(docTheme()).toBe("instrument-dark");
        expect(localStorage.getItem("zorvik:theme")).toBe("dark");
    });

    it("an unaccepted address value is ignored and the stored choice applies", () => {
        localStorage.setItem("zorvik:theme", "light");
        setAddress("?theme=sepia");
        startTheme();
        expect(docTheme()).toBe("instrument-light");
    });

    it("the preferences' theme replaces the stored one and is kept; other windows' changes apply without being kept", () => {
        localStorage.setItem("zorvik:theme", "dark");
        startTheme();
        expect(adoptPrefsTheme("light")).toBe("light");
        expect(docTheme()).toBe("instrument-light");
        expect(localStorage.getItem("zorvik:theme")).toBe("light");
        storageEvent("zorvik:theme", "dark");
        expect(currentTheme()).toBe("dark");
        storageEvent("zorvik:theme", null);
        expect(docTheme()).toBe("instrument-dark");
        chooseTheme("light");
        expect(localStorage.getItem("zorvik:theme")).toBe("light");
    });

    it("'system' follows the colour-scheme query", () => {
        const listeners: (() => void)[] = [];
        let dark = false;
        vi.spyOn(window, "matchMedia").mockImplementation(
            () =>
                ({
                    get matches() {
                        return dark;
                    },
                    addEventListener: (_: string, cb: () => void) => listeners.push(cb),
                }) as unknown as MediaQueryList,
        );
        startTheme();
        chooseTheme("system");
        expect(docTheme()).toBe("instrument-light");
        dark = true;
        listeners.forEach((l) => l());
        expect(docTheme()).toBe("instrument-dark");
        chooseTheme("dark");
        dark = false;
        listeners.forEach((l) => l());
        expect(docTheme()).toBe("instrument-dark");
        vi.restoreAllMocks();
    });
});

describe("active team store", () => {
    it.each([
        ["team-1", "team-1"],
        [" t ", " t "],
        ["   ", null],
        ["", null],
        [7, null],
        [undefined, null],
    ])("validTeamId(%j) is %j", (v, out) => {
        expect(validTeamId(v)).toBe(out);
    });

    it("blank storage reads as null", () => {
        localStorage.setItem("zorvik:active-team", "   ");
        expect(currentActiveTeam()).toBeNull();
    });

    it("setActiveTeam tells subscribers, keeps it and writes the preferences", async () => {
        const fake = makeFakeBridge();
        setBridge(fake);
        const seen: (string | null)[] = [];
        const off = subscribeActiveTeam((id) => seen.push(id));
        await setActiveTeam("org_1");
        expect(seen).toEqual([null, "org_1"]);
        expect(localStorage.getItem("zorvik:active-team")).toBe("org_1");
        const write = fake.calls.find((c) => c.cmd === "set_ui_prefs");
        expect((write?.args.prefs as { active_team: string }).active_team).toBe("org_1");
        storageEvent("zorvik:active-team", null);
        expect(seen.at(-1)).toBeNull();
        off();
        storageEvent("zorvik:active-team", "org_2");
        expect(seen).toHaveLength(3);
    });

    it("a failing preferences write leaves the choice in force", async () => {
        const fake = makeFakeBridge();
        fake.fail("get_ui_prefs", "no prefs");
        setBridge(fake);
        await setActiveTeam("org_9");
        expect(currentActiveTeam()).toBe("org_9");
        expect(localStorage.getItem("zorvik:active-team")).toBe("org_9");
    });

    it("adoptPrefsTeam keeps the preferences' team without writing them back", () => {
        const fake = makeFakeBridge();
        setBridge(fake);
        expect(adoptPrefsTeam("org_3")).toBe("org_3");
        expect(localStorage.getItem("zorvik:active-team")).toBe("org_3");
        expect(adoptPrefsTeam("  ")).toBeNull();
        expect(localStorage.getItem("zorvik:active-team")).toBeNull();
        expect(fake.calls).toHaveLength(0);
    });

    it("resolve and stale", () => {
        const teams = [{ id: "a" }, { id: "b" }];
        expect(resolveActiveTeam("a", teams)).toBe("a");
        expect(resolveActiveTeam("z", teams)).toBeNull();
        expect(isActiveTeamStale("z", teams)).toBe(true);
        expect(resolveActiveTeam("z", null)).toBeNull();
        expect(isActiveTeamStale("z", null)).toBe(false);
        expect(isActiveTeamStale(null, teams)).toBe(false);
    });
});
