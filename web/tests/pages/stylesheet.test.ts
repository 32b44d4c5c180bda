// The stylesheet as the built pages compute it: each row names an element of a window brought
// into a state, the values its computed style must have, and what its animation does. Values may
// name the theme's tokens ("var(--sig)"): they are resolved on a probe beside the element, with
// its font, so that a rule that takes a wrong token, or a colour of its own, shows in either theme.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import { engine, emit, type OpenOptions, preset, press, settle, SLOW, usePages } from "./harness";
import { config } from "./settings_fixture";

const pages = usePages();

type Props = Record<string, string>;
/** A place in page pixels: exact (within half a pixel), or a [least, most] range. */
type Place = Partial<Record<"top" | "left" | "right" | "bottom" | "width" | "height", number | [number, number]>>;

interface Row {
    what: string;
    sel: string;
    pseudo?: "::before";
    /** Pseudo-classes forced on the element while it is read (hover, focus-visible). */
    force?: string[];
    /** Run in the page just before the row is read. */
    before?: (page: Page) => Promise<void>;
    css?: Props;
    box?: Place;
    /** Its animation's keyframes: a property's values in the order of their offsets. */
    frames?: Record<string, string[]>;
    /** An endless animation that is running. */
    runs?: boolean;
    /** With reduced motion: no animation, and these values. */
    still?: Props;
}

interface Scene {
    name: string;
    fragment: string;
    open?: OpenOptions;
    bring?: (page: Page) => Promise<void>;
    /** Only the dark theme: the scene's rows hold colours that are the same in both. */
    darkOnly?: boolean;
    rows: Row[];
}

// The address's part that forces the light theme; the dark one is the default.
const LIGHT = "&theme=light";

/** An endless animation of the opacity from `from` to `to` and back: running, and still with reduced motion. */
function endless(
    what: string,
    sel: string,
    [name, duration, easing, from, to]: [string, string, string, string, string],
    still: Props,
    extra: Props = {},
): Row {
    return {
        what,
        sel,
        css: {
            "animation-name": name,
            "animation-duration": duration,
            "animation-timing-function": easing,
            "animation-iteration-count": "infinite",
            ...extra,
        },
        frames: { opacity: [from, to, from] },
        runs: true,
        still,
    };
}

const transparentWindow = (height: number): Row[] => [
    {
        what: "the window is bare",
        sel: "body",
        css: { "background-color": "rgba(0, 0, 0, 0)", margin: "0px", overflow: "hidden" },
    },
    { what: "the root element shows nothing", sel: "html", css: { "background-color": "rgba(0, 0, 0, 0)" } },
    { what: "the view fills the window's height", sel: "#root", box: { height } },
];

const opaquePopup = (card: string, width: number, height: number, padding: string, text: Props): Row[] => [
    {
        what: "the window is opaque in the panel's colour",
        sel: "body",
        css: { margin: "0px", overflow: "hidden", "background-color": "var(--panel-bg)" },
        box: { height },
    },
    {
        what: "a full-window card, rounded and raised",
        sel: card,
        css: {
            padding,
            ...text,
            "border-radius": "var(--r-panel)",
            "box-shadow": "var(--e-panel)",
            "background-color": "var(--panel-bg)",
            border: "1px solid var(--panel-bd)",
            color: "var(--panel-fg)",
        },
        box: { top: 0, left: 0, width, height },
    },
];

const rowButton: Props = {
    height: "32px",
    padding: "0px 14px",
    "font-size": "12.5px",
    "font-weight": "500",
    "border-radius": "var(--r-field)",
    "border-width": "1px",
    "box-shadow": "var(--e1)",
};

const choiceControl = (radius: string): Props => ({
    appearance: "none",
    width: "15px",
    height: "15px",
    "border-width": "1px",
    "border-color": "var(--check-bd)",
    "background-color": "var(--field-bg)",
    "border-radius": radius,
    "box-shadow": "none",
});
const checked: Props = {
    "border-color": "var(--sig)",
    "background-color": "var(--sig)",
    // the fill inside a 3 px ring: a 7 px box, or a dot of 3.5 px radius
    "box-shadow": "inset 0 0 0 3px var(--field-bg)",
};

const usage = (over: Record<string, unknown>) =>
    preset("usage_current", {
        email: null,
        status: "ready",
        meters: [],
        credits: null,
        fetched_at: null,
        stale: false,
        error: null,
        ...over,
    });

const hudDotPulses = endless("the working dot pulses", ".hud-dot", ["hud-pulse", "1.4s", "ease-in-out", "1", "0.35"], {
    opacity: "1",
});

const PILL = (shy: boolean, paused = false) =>
    preset("recpill_state", { active: true, elapsed_secs: 3725, shy, paused });

const SCENES: Scene[] = [
    {
        name: "main window, first run",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await engine(page, contractEvent("models"));
            await page.waitForSelector(".model-bar");
        },
        rows: [
            {
                what: "the page",
                sel: "body",
                css: {
                    margin: "0px",
                    "font-family": "var(--sans)",
                    "font-size": "14px",
                    "line-height": "1.5",
                    "background-color": "var(--app-bg)",
                    color: "var(--app-fg)",
                },
            },
            { what: "the column", sel: ".shell", css: { padding: "32px 40px 48px", "max-width": "720px" } },
            { what: "the quiet status line", sel: ".muted", css: { "font-size": "13px", color: "var(--sub-fg)" } },
            { what: "free mode, not ready yet", sel: ".handsfree:disabled", css: { opacity: "0.4" } },
            { what: "centred", sel: ".shell", box: { left: 50, right: 850 } },
            {
                what: "the header",
                sel: ".shell > header",
                css: { display: "flex", "justify-content": "space-between", "align-items": "flex-start", gap: "16px" },
            },
            {
                what: "the heading",
                sel: "h1",
                css: { "font-size": "26px", "letter-spacing": "-0.02em", margin: "0px 0px 6px" },
            },
            {
                what: "the title block",
                sel: ".header-title",
                css: { display: "flex", "align-items": "baseline", gap: "14px" },
            },
            { what: "its status, raised", sel: ".header-title .status", css: { position: "relative", top: "-1px" } },
            { what: "the status group", sel: ".status", css: { display: "inline-flex", gap: "10px" } },
            {
                what: "the idle state",
                sel: ".pill.pill-idle",
                css: {
                    "font-weight": "600",
                    "font-size": "10.5px",
                    "text-transform": "uppercase",
                    "letter-spacing": "0.115em",
                    "background-color": "rgba(0, 0, 0, 0)",
                    color: "var(--note-fg)",
                },
            },
            {
                what: "the free-mode button",
                sel: ".handsfree",
                css: {
                    "font-size": "12.5px",
                    "font-weight": "500",
                    padding: "5px 11px",
                    border: "1px solid var(--field-bd)",
                    "border-radius": "7px",
                    "background-color": "rgba(0, 0, 0, 0)",
                },
            },
            {
                what: "the tab bar, held at the top over the full width",
                sel: ".tabs",
                css: {
                    position: "sticky",
                    top: "0px",
                    margin: "22px -40px 16px",
                    padding: "0px 40px",
                    "background-color": "var(--app-bg)",
                    "border-bottom": "1px solid var(--card-bd)",
                },
            },
            {
                what: "a tab",
                sel: ".tabs button:not(.active)",
                css: { "font-size": "13px", "font-weight": "500", padding: "8px 12px", color: "var(--tab-fg)" },
            },
            {
                what: "a tab under the pointer",
                sel: ".tabs button:not(.active)",
                force: ["hover"],
                css: { "background-color": "var(--tab-hover-bg)" },
            },
            {
                what: "the chosen tab",
                sel: ".tabs button.active",
                css: {
                    "background-color": "var(--tab-on-bg)",
                    color: "var(--tab-on-fg)",
                    "font-weight": "600",
                    "border-left": "2px solid var(--tab-on-bar)",
                },
            },
            { what: "Help, at the far right", sel: ".tabs .tab-help", box: { right: 810 } },
            {
                what: "the readiness panel",
                sel: ".panel.first-run",
                css: {
                    padding: "16px 18px",
                    "margin-bottom": "14px",
                    "border-radius": "var(--r-card)",
                    "background-color": "var(--card-bg)",
                    border: "1px solid var(--sig-bd)",
                    "box-shadow": "var(--e1)",
                },
            },
            {
                what: "a panel's heading",
                sel: ".panel h2",
                css: { "font-size": "14px", "letter-spacing": "-0.01em", margin: "0px 0px 4px" },
            },
            {
                what: "a model's bar",
                sel: ".model-bar",
                css: { height: "5px", "border-radius": "3px", "background-color": "var(--field-bg)" },
            },
            {
                what: "its fill",
                sel: ".model-fill",
                css: {
                    "background-color": "var(--sig)",
                    "transition-property": "width",
                    "transition-duration": "0.22s",
                    "transition-timing-function": "ease-out",
                },
            },
            {
                what: "a primary button",
                sel: ".row button.primary",
                css: {
                    ...rowButton,
                    "background-color": "var(--sig)",
                    "border-color": "var(--sig)",
                    color: "var(--onsig)",
                    "font-weight": "600",
                },
            },
            {
                what: "a primary button under the pointer",
                sel: ".row button.primary",
                force: ["hover"],
                css: { "background-color": "var(--sig-hover)" },
            },
            {
                what: "a download before its first progress fills the bar, faintly",
                sel: ".model-fill.model-waiting",
                before: (page) => press(page, ".first-run button.primary"),
                // the probe stands in the bar, so the whole of its width resolves as the bar's
                css: { opacity: "0.25", width: "100%" },
            },
        ],
    },
    {
        name: "settings, in free mode",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await engine(page, config());
            await page.waitForSelector("#settings-cloud");
            await engine(page, { type: "state", state: "free" });
        },
        rows: [
            { what: "a running state", sel: ".pill.pill-free", css: { color: "var(--sig)" } },
            {
                what: "the free-mode button while it runs",
                sel: ".handsfree.handsfree-on",
                css: {
                    "border-color": "rgba(0, 0, 0, 0)",
                    color: "var(--sig)",
                    "font-weight": "600",
                    "background-color": "var(--sig-wash)",
                },
            },
            {
                what: "a panel",
                sel: ".panel:not(.first-run)",
                css: { border: "1px solid var(--card-bd)", "background-color": "var(--card-bg)" },
            },
            {
                what: "a field's label",
                sel: ".panel label:not([class])",
                css: { display: "block", "margin-top": "12px", "font-size": "12.5px", color: "var(--sub-fg)" },
            },
            ...[".panel input[type='text']", ".panel input[type='url']", ".panel select"].map((sel) => ({
                what: "a field",
                sel,
                css: {
                    "box-sizing": "border-box",
                    padding: "7px 9px",
                    "font-size": "13px",
                    color: "var(--field-fg)",
                    "background-color": "var(--field-bg)",
                    border: "1px solid var(--field-bd)",
                    "border-radius": "var(--r-field)",
                    "box-shadow": "var(--e-inset)",
                },
            })),
            {
                what: "a field with the focus",
                sel: ".panel input[type='text']",
                force: ["focus"],
                css: { outline: "2px solid var(--sig)", "outline-offset": "-1px", "border-color": "var(--sig)" },
            },
            {
                what: "a text area",
                sel: ".panel textarea",
                css: {
                    "font-family": "var(--mono)",
                    "font-size": "12.5px",
                    "line-height": "1.5",
                    "white-space": "pre",
                    resize: "vertical",
                },
            },
            {
                what: "a row",
                sel: ".row",
                css: { display: "flex", "flex-wrap": "wrap", gap: "8px", "margin-top": "14px" },
            },
            {
                what: "a plain button wears the signal",
                sel: ".row button:not(.primary, .danger, .danger-go):enabled",
                css: {
                    ...rowButton,
                    "background-color": "var(--btn-bg)",
                    "border-color": "var(--sig-bd)",
                    color: "var(--sig-text)",
                },
            },
            {
                what: "a plain button under the pointer",
                sel: ".row button:not(.primary, .danger, .danger-go):enabled",
                force: ["hover"],
                css: { "background-color": "var(--sig-wash)" },
            },
            {
                what: "a disabled plain button is dimmed in the button's own colours",
                sel: ".row button:not(.primary, .danger, .danger-go):disabled",
                force: ["hover"],
                css: {
                    opacity: "0.4",
                    "border-color": "var(--btn-bd)",
                    color: "var(--btn-fg)",
                    "background-color": "var(--btn-bg)",
                },
            },
            {
                what: "a note",
                sel: ".panel p.note",
                css: { "font-size": "12.5px", color: "var(--note-fg)", "margin-top": "6px" },
            },
            {
                what: "a warning",
                sel: "p.warn",
                css: {
                    "font-size": "12.5px",
                    padding: "8px 11px",
                    "border-radius": "var(--r-field)",
                    color: "var(--warn-fg)",
                    "background-color": "var(--warn-wash)",
                    border: "1px solid var(--warn-bd)",
                    "margin-top": "10px",
                },
            },
            {
                what: "a choice: control and text in two columns",
                sel: "label.choice:not(.choice-inline)",
                css: { display: "grid", "column-gap": "8px" },
            },
            { what: "the text in the second", sel: "label.choice > :not(input)", css: { "grid-column-start": "2" } },
            {
                what: "a radio button",
                sel: ".choice > input[type='radio']:not(:checked)",
                css: choiceControl("50%"),
            },
            {
                what: "a chosen radio button: a dot",
                sel: ".choice > input[type='radio']:checked",
                css: { ...choiceControl("50%"), ...checked },
            },
            {
                what: "a check box",
                sel: ".choice > input[type='checkbox']:not(:checked)",
                css: choiceControl("var(--r-field)"),
            },
            {
                what: "a ticked check box: filled inside a ring",
                sel: ".choice > input[type='checkbox']:checked",
                css: { ...choiceControl("var(--r-field)"), ...checked },
            },
            {
                what: "a check box reached by the keyboard: outlined outside",
                sel: ".choice > input[type='checkbox']",
                force: ["focus", "focus-visible"],
                css: { outline: "2px solid var(--sig)", "outline-offset": "2px" },
            },
            {
                what: "a link",
                sel: ".link",
                css: { "text-decoration-line": "underline", "text-underline-offset": "2px" },
            },
            { what: "a link under the pointer", sel: ".link", force: ["hover"], css: { opacity: "0.75" } },
            ...[0, 0.15, 0.3].map((delay, i) =>
                endless(
                    `busy dot ${i + 1}`,
                    `.busy span:nth-child(${i + 1})`,
                    ["busy-pulse", "0.9s", "ease-in-out", "0.35", "1"],
                    { opacity: "0.7" },
                    {
                        "animation-delay": delay + "s",
                        width: "4px",
                        height: "4px",
                        "background-color": "var(--note-fg)",
                    },
                ),
            ),
        ],
    },
    {
        name: "activity",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await page.click("nav.tabs >> text=Activity");
            await engine(page, { type: "error", message: "input: the microphone stream stopped" });
            await engine(page, { type: "log", message: "input: closed USB Headset" });
            await emit(page, "core://log", "record: saved /home/u/a.mp4 (3s)");
            await engine(page, contractEvent("discarded"));
            await page.waitForSelector(".feed .feed-discarded");
        },
        rows: [
            { what: "the feed", sel: ".feed", css: { "list-style-type": "none", "font-size": "12.5px" } },
            {
                what: "a line of it",
                sel: ".feed li",
                css: {
                    padding: "5px",
                    "border-bottom": "1px solid var(--card-bd)",
                    "font-family": "var(--mono)",
                    "overflow-wrap": "anywhere",
                },
            },
            { what: "an error", sel: ".feed .feed-error", css: { color: "var(--fault)" } },
            { what: "the engine's log", sel: ".feed .feed-log", css: { color: "var(--note-fg)" } },
            { what: "the shell's log", sel: ".feed .feed-app_log", css: { color: "var(--note-fg)" } },
            { what: "a discarded dictation", sel: ".feed .feed-discarded", css: { color: "var(--sub-fg)" } },
        ],
    },
    {
        name: "help",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await page.click("nav.tabs >> text=Help");
            await page.waitForSelector(".help-table kbd, p kbd");
        },
        rows: [
            {
                what: "a key",
                sel: "kbd",
                css: {
                    "font-family": "var(--mono)",
                    "font-size": "11px",
                    "min-width": "24px",
                    padding: "2px 6px",
                    "border-radius": "var(--r-field)",
                    "background-color": "var(--kbd-cap-bg)",
                    "border-top": "1px solid var(--kbd-cap-bd)",
                    "border-bottom": "2px solid var(--kbd-cap-bd)",
                    color: "var(--kbd-cap-fg)",
                },
            },
        ],
    },
    {
        name: "dictionary",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await engine(page, contractEvent("dictionary"));
            await page.click("nav.tabs >> text=Dictionary");
            await page.waitForSelector("details > summary");
        },
        rows: [
            {
                what: "a closed section's chevron",
                sel: "details:not([open]) > summary",
                pseudo: "::before",
                css: {
                    width: "7px",
                    height: "7px",
                    "border-right": "1.5px solid",
                    "border-bottom": "1.5px solid",
                    transform: "rotate(-45deg)",
                    "transition-property": "transform",
                    "transition-duration": "0.12s",
                    "transition-timing-function": "ease-out",
                },
            },
            {
                what: "an open one's",
                sel: "details[open] > summary",
                pseudo: "::before",
                before: (page) => press(page, "details > summary"),
                css: { transform: "rotate(45deg)" },
            },
            { what: "the hidden marker", sel: "details > summary", css: { "list-style-type": "none" } },
        ],
    },
    {
        name: "library, a clearing armed",
        fragment: "",
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await page.click("nav.tabs >> text=Library");
            await engine(page, contractEvent("history"));
            await page.click("button.danger >> text=Delete all notes");
            await page.waitForSelector(".danger-armed");
        },
        rows: [
            {
                what: "a danger button",
                sel: "button.danger:not(.danger-go)",
                css: { ...rowButton, color: "var(--danger-fg)", "border-color": "var(--danger-bd)" },
            },
            {
                what: "a danger button under the pointer takes the general hover",
                sel: "button.danger:not(.danger-go)",
                force: ["hover"],
                css: { "background-color": "var(--btn-hover-bg)" },
            },
            {
                what: "the armed confirmation, boxed",
                sel: ".danger-armed",
                css: {
                    display: "flex",
                    "flex-wrap": "wrap",
                    padding: "6px 10px",
                    "border-radius": "8px",
                    "background-color": "var(--danger-wash)",
                    border: "1px solid var(--danger-bd)",
                },
            },
            { what: "its question, 46 characters at most", sel: ".danger-question", css: { "max-width": "46ch" } },
            {
                what: "its Delete",
                sel: "button.danger-go",
                css: { color: "var(--danger-fg)", "border-color": "var(--danger-bd)" },
            },
            {
                what: "its Delete under the pointer",
                sel: "button.danger-go",
                force: ["hover"],
                css: { "background-color": "var(--btn-hover-bg)" },
            },
        ],
    },
    ...[
        { state: "idle", meter: "armed" },
        { state: "processing", meter: "decoding" },
    ].map(({ state, meter }): Scene => ({
        name: "heads-up display, " + state,
        fragment: "#hud",
        open: { viewport: { width: 364, height: 132 } },
        bring: async (page) => {
            await page.waitForSelector(".hud-panel");
            if (state !== "idle") await engine(page, { type: "state", state });
            await page.waitForSelector(`.hud-meter[data-meter="${meter}"]`);
        },
        rows: [
            ...transparentWindow(132),
            {
                what: "the stack at the window's bottom",
                sel: ".hud-stack",
                css: {
                    display: "flex",
                    "flex-direction": "column",
                    "justify-content": "flex-end",
                    padding: "14px",
                },
            },
            {
                what: "the panel",
                sel: ".hud-panel",
                css: {
                    "background-color": "var(--panel-bg)",
                    border: "1px solid var(--panel-bd)",
                    "border-radius": "var(--r-panel)",
                    "box-shadow": "var(--e-panel)",
                    "font-size": "13px",
                    "font-weight": "500",
                    color: "var(--panel-fg)",
                    "user-select": "none",
                    cursor: "default",
                },
            },
            {
                what: "the status row",
                sel: ".hud-row",
                css: { height: "48px", padding: "0px 9px 0px 14px", gap: "10px" },
            },
            state === "idle"
                ? // In two steps: drawn smoothly in software, every frame is a repaint, a
                  // fifth of a processor for an idle window.
                  endless(
                      "the idle meter breathes",
                      ".hud-meter-lit",
                      ["hud-meter-breathe", "2.2s", "steps(2)", "0.45", "1"],
                      { opacity: "1" },
                  )
                : {
                      what: "the decoding meter sweeps",
                      sel: ".hud-meter-lit",
                      css: {
                          "animation-name": "hud-meter-sweep",
                          "animation-duration": "1.05s",
                          "animation-timing-function": "linear",
                          "animation-iteration-count": "infinite",
                      },
                      runs: true,
                      still: { "clip-path": "inset(0px 50% 0px 0px)" },
                  },
            state === "idle"
                ? { what: "the idle dot stands", sel: ".hud-dot", css: { "animation-name": "none" } }
                : hudDotPulses,
        ],
    })),
    {
        name: "heads-up display, listening and then free",
        fragment: "#hud",
        open: { viewport: { width: 364, height: 132 } },
        darkOnly: true,
        bring: async (page) => {
            await engine(page, contractEvent("ready"));
            await engine(page, { type: "state", state: "listening" });
            await page.waitForSelector(".hud-panel-open");
        },
        rows: [
            {
                what: "the mode strip opens to 50 px at most, in 0.17 s",
                sel: ".hud-panel-open .hud-modes",
                css: {
                    "max-height": "50px",
                    "transition-property": "max-height, opacity, padding",
                    "transition-duration": "0.17s, 0.17s, 0.17s",
                },
                box: { height: [1, 50] },
            },
            hudDotPulses,
            {
                what: "in free mode it stands",
                sel: ".hud-row[data-state='free'] .hud-dot",
                before: (page) => engine(page, { type: "state", state: "free" }),
                css: { "animation-name": "none" },
            },
        ],
    },
    {
        name: "palette toolbar",
        fragment: "#toolbar",
        open: { viewport: { width: 340, height: 288 } },
        darkOnly: true,
        bring: async (page) => {
            await engine(page, contractEvent("toolbar"));
            await page.waitForSelector(".tb-btn");
        },
        rows: [
            ...transparentWindow(288),
            { what: "the stage fills the window", sel: ".tb-stage", box: { width: 340, height: 288 } },
            {
                what: "a button fans out",
                sel: ".tb-btn",
                css: {
                    "animation-name": "tb-fan",
                    "animation-duration": "0.23s",
                    "animation-delay": "0s",
                },
                still: {},
            },
            {
                what: "the next one 26 ms later",
                sel: ".tb-btn:nth-of-type(2)",
                css: { "animation-name": "tb-fan", "animation-delay": "0.026s" },
                still: {},
            },
            {
                what: "closed, they fold back 6 ms apart",
                sel: ".tb-folding .tb-btn:nth-of-type(2)",
                // the view's fold, without its ending: the stage goes once the buttons are in
                before: (page) => page.$eval(".tb-stage", (el) => el.classList.add("tb-folding")),
                css: { "animation-name": "tb-fold", "animation-duration": "0.15s", "animation-delay": "0.006s" },
                frames: { opacity: ["0"] },
            },
        ],
    },
    {
        name: "edge bar, the strip",
        fragment: "#menubar",
        open: { viewport: { width: 222, height: 104 } },
        bring: async (page) => {
            await engine(page, { type: "free", active: true });
            await page.waitForSelector(".mb-strip");
        },
        rows: [
            ...transparentWindow(104),
            {
                what: "the strip",
                sel: ".mb-strip",
                css: {
                    width: "36px",
                    padding: "6px 0px",
                    gap: "7px",
                    "background-color": "var(--panel-bg)",
                    border: "1px solid var(--panel-bd)",
                    "animation-name": "mb-in",
                    "animation-duration": "0.15s",
                },
                frames: { opacity: ["0"], transform: ["translateX(calc(var(--mb-dir) * 14px)) scale(0.7)"] },
                still: {},
            },
            // 7 px between the buttons and the level display, the buttons where the shell hit-tests them
            { what: "cancel", sel: ".mb-strip > .mb-small:first-child", box: { top: 7, bottom: 33 } },
            { what: "the level display", sel: ".mb-bars", box: { top: 40, bottom: 64 } },
            { what: "finish", sel: ".mb-strip > .mb-small:last-child", box: { top: 71, bottom: 97 } },
            {
                what: "its buttons slide in",
                sel: ".mb-small",
                css: { "animation-name": "mb-in", "animation-duration": "0.15s" },
                still: {},
            },
            {
                what: "the level bars bounce until the level comes",
                sel: ".mb-bars i",
                css: {
                    "animation-name": "mb-bounce",
                    "animation-duration": "0.88s",
                    "animation-timing-function": "ease-in-out",
                    "animation-iteration-count": "infinite",
                },
                frames: { height: ["4px", "22px", "4px"] },
                runs: true,
                still: { height: "13px" },
            },
            {
                what: "and stand once it is live",
                sel: ".mb-bars[data-live] i",
                before: (page) => engine(page, { type: "level", level: 0.4 }),
                css: { "animation-name": "none" },
            },
        ],
    },
    {
        name: "edge bar, the column",
        fragment: "#menubar",
        open: { viewport: { width: 244, height: 504 } },
        bring: async (page) => {
            await page.waitForSelector(".mb-pill");
            await emit(page, "menubar://hover", { over: true, side: "right", disc: null });
            await page.waitForSelector(".mb-column");
        },
        rows: [
            {
                what: "a disc slides in after the one before",
                sel: ".mb-btn:nth-child(3)",
                css: { "animation-name": "mb-in", "animation-duration": "0.15s", "animation-delay": "0.04s" },
                still: {},
            },
        ],
    },
    {
        name: "tip",
        fragment: "#tip",
        open: { viewport: { width: 280, height: 40 }, before: preset("tip_current", "Transcribing") },
        bring: async (page) => {
            await page.waitForSelector(".tip-dots");
        },
        rows: [
            ...transparentWindow(40),
            {
                what: "the stage centres the pill",
                sel: ".tip-stage",
                css: { display: "flex", "align-items": "center", "justify-content": "center" },
            },
            {
                what: "the pill",
                sel: ".tip-pill",
                css: {
                    padding: "8px 13px",
                    "font-size": "12px",
                    "box-shadow": "var(--e-face)",
                    "white-space": "nowrap",
                    "background-color": "var(--panel-bg)",
                    border: "1px solid var(--panel-bd)",
                },
            },
            endless("its dots blink", ".tip-dots i", ["tip-blink", "1.2s", "ease-in-out", "0.25", "1"], {
                opacity: "0.8",
            }),
        ],
    },
    {
        name: "pick overlay",
        fragment: "#pick",
        open: {
            viewport: { width: 1200, height: 700 },
            before: preset("pick_current", {
                active: true,
                hover: { x: 40, y: 300, w: 600, h: 40, name: "A long name ".repeat(12), role: "text" },
            }),
        },
        bring: async (page) => {
            await page.waitForSelector(".pick-label");
        },
        rows: [
            ...transparentWindow(700),
            {
                // the same blue in both themes
                what: "the outline",
                sel: ".pick-outline",
                css: {
                    border: "2px solid rgb(0, 145, 255)",
                    "background-color": "rgba(0, 145, 255, 0.2)",
                    "border-radius": "3px",
                },
            },
            {
                what: "its label",
                sel: ".pick-label",
                css: {
                    "font-size": "11.5px",
                    "max-width": "420px",
                    "text-overflow": "ellipsis",
                    "white-space": "nowrap",
                    color: "rgb(243, 244, 246)",
                },
                box: { width: 420 },
            },
            {
                what: "the hint fades in",
                sel: ".pick-hint",
                css: {
                    "animation-name": "pick-hint-in",
                    "animation-duration": "0.14s",
                    "animation-timing-function": "ease-out",
                },
                frames: { opacity: ["0"], transform: ["translate(-50%, 6px)"] },
                still: {},
            },
        ],
    },
    {
        name: "recording pill",
        fragment: "#recpill",
        open: { viewport: { width: 304, height: 76 }, before: PILL(false) },
        bring: async (page) => {
            await page.waitForSelector(".recpill");
        },
        rows: [
            ...transparentWindow(76),
            { what: "the stage", sel: ".recpill-stage", css: { padding: "14px" } },
            {
                what: "the pill",
                sel: ".recpill",
                css: {
                    padding: "0px 8px 0px 14px",
                    gap: "10px",
                    cursor: "grab",
                    "transition-property": "opacity",
                    "transition-duration": "0.14s",
                    "background-color": "var(--panel-bg)",
                    border: "1px solid var(--panel-bd)",
                },
                // whole inside the stage's padding
                box: { top: 14, height: 48, left: [14, 290], right: [14, 290] },
            },
            endless(
                "its dot pulses while it records",
                ".recpill-dot",
                ["recpill-pulse", "1.4s", "ease-in-out", "1", "0.35"],
                { opacity: "1" },
            ),
        ],
    },
    {
        name: "recording pill, shy and paused",
        fragment: "#recpill",
        open: { viewport: { width: 148, height: 48 }, before: PILL(true, true) },
        bring: async (page) => {
            await page.waitForSelector(".recpill-dot-paused");
        },
        rows: [
            {
                what: "the compact pill, dimmed, whole inside its window",
                sel: ".recpill.recpill-dim",
                css: { opacity: "var(--recpill-dim)" },
                box: { top: [0, 48], bottom: [0, 48], left: [0, 148], right: [0, 148] },
            },
            { what: "its dot stands while paused", sel: ".recpill-dot", css: { "animation-name": "none" } },
        ],
    },
    {
        name: "translate popup",
        fragment: "#translate",
        open: {
            viewport: { width: 380, height: 180 },
            before: preset("translate_current", {
                original: "Guten Morgen",
                text: "Good morning",
                language: "English",
            }),
        },
        bring: async (page) => {
            await page.waitForSelector(".translate");
        },
        rows: opaquePopup(".translate", 380, 180, "9px 11px 8px", { "font-size": "13px", "line-height": "1.45" }),
    },
    {
        name: "notice popup",
        fragment: "#notice",
        open: {
            viewport: { width: 340, height: 132 },
            before: preset("notice_current", { title: "Meeting notes were not written", body: "connection refused" }),
        },
        bring: async (page) => {
            await page.waitForSelector(".notice");
        },
        rows: opaquePopup(".notice", 340, 132, "11px 12px 11px 0px", { "font-size": "13px", "line-height": "1.45" }),
    },
    // Usage windows as high as the shell makes them for their records.
    {
        name: "usage popup, loading",
        fragment: "#usage",
        open: { viewport: { width: 300, height: 75 }, before: usage({ status: "loading" }) },
        bring: async (page) => {
            await page.waitForSelector(".usage-fill-waiting");
        },
        rows: [
            ...opaquePopup(".usage", 300, 75, "10px 12px 8px", { "font-size": "12.5px", "line-height": "1.4" }),
            endless(
                "the bar pulses while it loads",
                ".usage-fill-waiting",
                ["usage-pulse", "1.4s", "var(--ease)", "0.18", "0.44"],
                { opacity: "0.44" },
            ),
            { what: "what it says is whole", sel: ".usage-waiting", box: { bottom: [0, 74] } },
        ],
    },
    {
        name: "usage popup, ready",
        fragment: "#usage",
        open: {
            viewport: { width: 300, height: 175 },
            before: usage({
                email: "ann@example.com",
                meters: [{ label: "5-hour window", percent: 40, resets_at: "2099-01-01T00:00:00Z" }],
                credits: { used: 1, limit: 5, currency: "USD" },
                fetched_at: 1,
            }),
        },
        bring: async (page) => {
            await page.waitForSelector(".usage-foot");
        },
        rows: [{ what: "its last line is whole", sel: ".usage-foot", box: { bottom: [0, 174] } }],
    },
    {
        name: "quick-add card",
        fragment: "#dictadd",
        open: { viewport: { width: 320, height: 104 } },
        bring: async (page) => {
            await page.waitForSelector(".da-card");
        },
        rows: [
            ...transparentWindow(104),
            {
                what: "the card",
                sel: ".da-card",
                css: {
                    padding: "12px 14px",
                    gap: "8px",
                    "font-size": "13px",
                    "background-color": "var(--panel-bg)",
                    border: "1px solid var(--panel-bd)",
                    "border-radius": "var(--r-panel)",
                },
                box: { height: 104 },
            },
        ],
    },
    {
        name: "scratchpad, no width kept",
        fragment: "#scratchpad",
        open: { viewport: { width: 520, height: 420 } },
        bring: async (page) => {
            await page.waitForSelector(".sp-shell");
            await page.$eval(".sp-shell", (el) => (el as HTMLElement).style.removeProperty("--sp-col"));
        },
        rows: [
            {
                what: "the window is opaque",
                sel: "body",
                css: { margin: "0px", overflow: "hidden", "background-color": "var(--panel-bg)" },
                box: { height: 420 },
            },
            { what: "the list column", sel: ".sp-side", box: { left: 0, width: 184 } },
        ],
    },
];

// The theme's tokens, [name, dark, light where it differs], read through a property that takes
// their kind of value. Those named after others are checked as those.
const TOKENS: Record<string, [string, string, string?][]> = {
    color: [
        ["--g0", "#0c0a08", "#f9f6f3"],
        ["--g1", "#151210", "#efece8"],
        ["--g2", "#1f1b18", "#e4e1dd"],
        ["--g3", "#2b2723", "#d9d5d0"],
        ["--hair", "#35312e", "#cfccc6"],
        ["--hair2", "#504c49", "#8a857e"],
        ["--i0", "#f5f3f1", "#211d1a"],
        ["--i1", "#bfbbb9", "#4b4743"],
        ["--i2", "#878481", "#67625e"],
        ["--i3", "#5c5956", "#8d8884"],
        ["--sig", "#ea8a18", "#b45309"],
        ["--ok", "#42c070", "#007938"],
        ["--fault", "#f97770", "#b63132"],
        ["--onsig", "#1a0f00", "#fff6ee"],
        ["--lit", "rgba(255, 255, 255, .055)", "rgba(255, 255, 255, .8)"],
        ["--cast", "rgba(0, 0, 0, .55)", "rgba(0, 0, 0, .12)"],
        ["--panel-bg", "var(--g1)"],
        ["--panel-bd", "var(--hair2)"],
        ["--panel-fg", "var(--i0)"],
        ["--panel-divider", "var(--hair)"],
        ["--tile-bg", "var(--g2)"],
        ["--tile-bd", "var(--hair)"],
        ["--tile-fg", "var(--i1)"],
        ["--tile-hover-bg", "var(--g3)"],
        ["--tile-hover-fg", "var(--i0)"],
        ["--tile-active-bg", "var(--g3)"],
        ["--on-bg", "var(--g2)"],
        ["--on-bd", "var(--sig)"],
        ["--on-fg", "var(--sig)"],
        ["--on-hover-bg", "var(--g3)"],
        ["--on-kbd-bg", "transparent"],
        ["--on-kbd-bd", "var(--sig)"],
        ["--on-kbd-hover-bg", "transparent"],
        ["--kbd-bg", "var(--g1)"],
        ["--kbd-bd", "var(--hair)"],
        ["--kbd-fg", "var(--i2)"],
        ["--kbd-hover-bg", "var(--g2)"],
        ["--action-fg", "var(--i2)"],
        ["--action-hover-bg", "var(--g2)"],
        ["--action-hover-fg", "var(--i0)"],
        ["--action-active-bg", "var(--g3)"],
        ["--dot-rec", "var(--fault)"],
        ["--dot-rec-halo", "rgba(249, 119, 112, .16)", "rgba(182, 49, 50, .16)"],
        ["--dot-work", "var(--sig)"],
        ["--dot-work-halo", "rgba(234, 138, 24, .16)", "rgba(180, 83, 9, .16)"],
        ["--dot-idle", "var(--i3)"],
        ["--dot-idle-halo", "rgba(92, 89, 86, .16)", "rgba(141, 136, 132, .16)"],
        ["--seg-on", "var(--sig)"],
        ["--seg-off", "var(--g3)"],
        ["--seg-clip", "var(--fault)"],
        ["--face-bg", "var(--g1)"],
        ["--face-bd", "var(--hair2)"],
        ["--face-fg", "var(--i1)"],
        ["--face-hover-bg", "var(--g3)"],
        ["--face-hover-bd", "var(--sig)"],
        ["--face-hover-fg", "var(--sig)"],
        ["--face-close-fg", "var(--i2)"],
        ["--face-close-hover-fg", "var(--i0)"],
        ["--name-fg", "var(--sig)"],
        ["--name-idle-fg", "var(--i2)"],
        ["--elapsed-fg", "var(--i1)"],
        ["--refs-fg", "var(--i3)"],
        ["--confirm-fg", "var(--ok)"],
        ["--fail-fg", "var(--fault)"],
        ["--fail-wash", "rgba(249, 119, 112, .12)", "rgba(182, 49, 50, .12)"],
        ["--sig-hover", "#f5a545", "#97440a"],
        ["--sig-active", "#d47c12", "#7a380a"],
        ["--sig-bd", "rgba(234, 138, 24, .4)", "rgba(180, 83, 9, .4)"],
        ["--sig-wash", "rgba(234, 138, 24, .12)", "rgba(180, 83, 9, .11)"],
        ["--sig-text", "var(--sig)", "#8f4207"],
        ["--app-bg", "var(--g0)"],
        ["--app-fg", "var(--i0)"],
        ["--sub-fg", "var(--i1)"],
        ["--note-fg", "var(--i2)"],
        ["--faint-fg", "var(--i3)"],
        ["--card-bg", "var(--g1)"],
        ["--card-bd", "var(--hair)"],
        ["--field-bg", "var(--g2)"],
        ["--field-bd", "var(--hair2)"],
        ["--field-fg", "var(--i0)"],
        ["--check-bd", "var(--i2)"],
        ["--btn-bg", "var(--g2)"],
        ["--btn-bd", "var(--hair2)"],
        ["--btn-fg", "var(--i0)"],
        ["--btn-hover-bg", "var(--g3)"],
        ["--tab-fg", "var(--i2)"],
        ["--tab-hover-bg", "var(--g2)"],
        ["--tab-on-bg", "var(--g2)"],
        ["--tab-on-fg", "var(--i0)"],
        ["--tab-on-bar", "var(--sig)"],
        ["--kbd-cap-bg", "var(--g2)"],
        ["--kbd-cap-bd", "var(--hair2)"],
        ["--kbd-cap-fg", "var(--i0)"],
        ["--danger-fg", "#f97770", "#b63132"],
        ["--danger-bd", "rgba(249, 119, 112, .45)", "rgba(182, 49, 50, .45)"],
        ["--danger-wash", "rgba(249, 119, 112, .1)", "rgba(182, 49, 50, .09)"],
        ["--danger-wash-hover", "rgba(249, 119, 112, .2)", "rgba(182, 49, 50, .18)"],
        ["--danger-wash-active", "rgba(249, 119, 112, .28)", "rgba(182, 49, 50, .26)"],
        ["--warn-fg", "var(--sig-text)"],
        ["--warn-bd", "rgba(234, 138, 24, .32)", "rgba(180, 83, 9, .32)"],
        ["--warn-wash", "rgba(234, 138, 24, .1)", "rgba(180, 83, 9, .09)"],
        ["--lat1", "#9c6020", "#c28a40"],
        ["--lat2", "#c06f0a", "#a96a18"],
        ["--lat3", "#f19024", "#8a4d0a"],
        ["--lat4", "#ffc390", "#5f3204"],
        ["--bar", "#8b5a1f", "#b8813f"],
        ["--barOn", "#ea8a18", "#8f4207"],
        ["--ok-bd", "rgba(66, 192, 112, .45)", "rgba(0, 121, 56, .45)"],
        ["--ok-wash", "rgba(66, 192, 112, .1)", "rgba(0, 121, 56, .09)"],
        ["--fault-bd", "rgba(249, 119, 112, .45)", "rgba(182, 49, 50, .45)"],
        ["--tag-model", "var(--sig-text)"],
        ["--tag-failed", "var(--fault)"],
        ["--tag-note", "var(--ok)", "#00632e"],
        ["--tag-recording", "#a78bfa", "#6d28d9"],
    ],
    width: [
        ["--r-panel", "5px"],
        ["--r-face", "3px"],
        ["--r-kbd", "3px"],
        ["--r-card", "3px"],
        ["--r-tile", "2px"],
        ["--r-action", "2px"],
        ["--r-field", "2px"],
        ["--r-seg", "1px"],
        ["--tile-bw", "1px"],
        ["--sp-1", "4px"],
        ["--sp-2", "8px"],
        ["--sp-3", "12px"],
        ["--sp-4", "16px"],
        ["--meter-w", "56px"],
        ["--seg-gap", "1px"],
        ["--seg-h", "15px"],
    ],
    "box-shadow": [
        ["--e1", "inset 0 1px 0 var(--lit), 0 1px 2px var(--cast)"],
        [
            "--e2",
            "inset 0 1px 0 var(--lit), 0 2px 4px var(--cast), 0 18px 40px -18px rgba(0, 0, 0, .85)",
            "inset 0 1px 0 var(--lit), 0 2px 4px var(--cast), 0 18px 40px -18px rgba(0, 0, 0, .28)",
        ],
        ["--e-panel", "var(--e2)"],
        [
            "--e-face",
            "inset 0 1px 0 var(--lit), 0 4px 14px rgba(0, 0, 0, .45), 0 1px 2px rgba(0, 0, 0, .4)",
            "inset 0 1px 0 var(--lit), 0 4px 14px rgba(0, 0, 0, .14), 0 1px 2px rgba(0, 0, 0, .12)",
        ],
        ["--e-close", "0 2px 8px rgba(0, 0, 0, .42)", "0 2px 8px rgba(0, 0, 0, .14)"],
        ["--e-inset", "inset 0 1px 2px rgba(0, 0, 0, .4)", "inset 0 1px 2px rgba(0, 0, 0, .1)"],
        ["--e-on", "none"],
    ],
    "transition-timing-function": [["--ease", "cubic-bezier(.2, 0, .35, 1)"]],
    "font-family": [
        ["--sans", '"Archivo Variable", "Archivo", "Segoe UI", system-ui, -apple-system, sans-serif'],
        ["--mono", '"JetBrains Mono Variable", "JetBrains Mono", "Cascadia Mono", Consolas, ui-monospace, monospace'],
    ],
    opacity: [["--recpill-dim", ".62"]],
};

/** Each token's value and the wanted one, both as the property `via` computes them. */
function readTokens(table: [string, string, string][]): { token: string; seen: string; want: string }[] {
    const probe = document.createElement("div");
    document.body.append(probe);
    const resolve = (via: string, value: string) => {
        probe.style.setProperty(via, value);
        return getComputedStyle(probe).getPropertyValue(via);
    };
    const out = table.map(([via, token, value]) => ({
        token,
        seen: token.startsWith("--")
            ? resolve(via, `var(${token})`)
            : getComputedStyle(document.documentElement).getPropertyValue(token),
        want: resolve(via, value),
    }));
    probe.remove();
    return out;
}

/** Forces pseudo-classes on the first element that matches, through the browser's inspector. */
async function force(page: Page, sel: string, states: string[]): Promise<() => Promise<void>> {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: sel });
    // None there: the row reads that it has no element.
    if (nodeId) await cdp.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: states });
    return async () => {
        if (nodeId) await cdp.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: [] });
        await cdp.detach();
    };
}

interface Seen {
    found: boolean;
    css: Props;
    want: Props;
    box: Record<string, number>;
    frames: Record<string, string[]>;
    wantFrames: Record<string, string[]>;
    animations: { name: string; state: string }[];
}

/** Reads a row in the page: computed values beside the wanted ones resolved alike. */
function read(req: { sel: string; pseudo?: string; css: Props; frames: Record<string, string[]> }): Seen {
    const el = document.querySelector(req.sel);
    const out: Seen = { found: !!el, css: {}, want: {}, box: {}, frames: {}, wantFrames: {}, animations: [] };
    if (!el) return out;
    const r = el.getBoundingClientRect();
    out.box = { top: r.top, left: r.left, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    const style = getComputedStyle(el, req.pseudo ?? null);
    // A probe beside the element, in its font, with borders and outlines that show their widths.
    const probe = document.createElement("div");
    for (const p of ["font-family", "font-size", "font-weight", "font-style", "line-height", "letter-spacing"])
        probe.style.setProperty(p, style.getPropertyValue(p));
    probe.style.borderStyle = probe.style.outlineStyle = "solid";
    (el.parentElement ?? document.body).append(probe);
    const resolve = (prop: string, value: string) => {
        probe.style.setProperty(prop, value);
        return getComputedStyle(probe).getPropertyValue(prop);
    };
    for (const [prop, value] of Object.entries(req.css)) {
        out.want[prop] = resolve(prop, value);
        out.css[prop] = style.getPropertyValue(prop);
    }
    // The keyframes of the animation it runs, a property's values by their offsets.
    const offsets = (key: string) =>
        key.split(",").map((k) => (k.trim() === "from" ? 0 : k.trim() === "to" ? 100 : parseFloat(k)));
    const keyframes = Array.from(document.styleSheets)
        .flatMap((sheet) => Array.from(sheet.cssRules))
        .find((rule) => rule instanceof CSSKeyframesRule && rule.name === style.animationName) as
        CSSKeyframesRule | undefined;
    for (const [prop, values] of Object.entries(req.frames)) {
        const at: [number, string][] = [];
        for (const k of Array.from(keyframes?.cssRules ?? []) as CSSKeyframeRule[]) {
            const v = k.style.getPropertyValue(prop);
            if (v) for (const o of offsets(k.keyText)) at.push([o, resolve(prop, v)]);
        }
        out.frames[prop] = at.sort((a, b) => a[0] - b[0]).map(([, v]) => v);
        out.wantFrames[prop] = values.map((v) => resolve(prop, v));
    }
    probe.remove();
    out.animations = el
        .getAnimations()
        .map((a) => ({ name: (a as CSSAnimation).animationName ?? "", state: a.playState }))
        .filter((a) => a.name !== "");
    return out;
}

const near = (got: number, want: number | [number, number]) =>
    Array.isArray(want) ? got >= want[0] - 0.5 && got <= want[1] + 0.5 : Math.abs(got - want) <= 0.5;

async function check(page: Page, row: Row, reduced: boolean): Promise<void> {
    if (row.before) {
        await row.before(page);
        await rest(page);
    }
    const unforce = row.force ? await force(page, row.sel, row.force) : null;
    const css = reduced ? { "animation-name": "none", ...row.still } : (row.css ?? {});
    const seen = await page.evaluate(read, {
        sel: row.sel,
        pseudo: row.pseudo,
        css,
        frames: reduced ? {} : (row.frames ?? {}),
    });
    await unforce?.();
    const what = `${row.what} (${row.sel}${row.pseudo ?? ""})`;
    expect.soft(seen.found, what + ": no such element").toBe(true);
    if (!seen.found) return;
    expect.soft(seen.css, what).toEqual(seen.want);
    if (reduced) {
        expect.soft(seen.animations, what + ": animations under reduced motion").toEqual([]);
        return;
    }
    for (const [edge, want] of Object.entries(row.box ?? {}))
        expect.soft(near(seen.box[edge], want), `${what}: ${edge} ${seen.box[edge]}, wanted ${want}`).toBe(true);
    if (row.frames) expect.soft(seen.frames, what + ": keyframes").toEqual(seen.wantFrames);
    if (row.runs)
        expect
            .soft(seen.animations, what + ": running")
            .toContainEqual({ name: String(row.css?.["animation-name"]), state: "running" });
}

/** Lets entrances end: places are read where things come to rest. */
async function rest(page: Page): Promise<void> {
    await page.evaluate(
        (ms) =>
            Promise.race([
                Promise.all(
                    document
                        .getAnimations()
                        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
                        .map((a) => a.finished.catch(() => {})),
                ),
                new Promise((r) => setTimeout(r, ms)),
            ]),
        5000 * SLOW,
    );
    await settle(page);
}

const variants = (s: Scene) => [
    { theme: "dark", reduced: false },
    ...(s.darkOnly ? [] : [{ theme: "light", reduced: false }]),
    ...(s.rows.some((r) => r.still) ? [{ theme: "dark", reduced: true }] : []),
];

describe("the stylesheet", { timeout: 120_000 * SLOW }, () => {
    it.each(["dark", "light"])("the %s theme's tokens, colour scheme and accent", async (theme) => {
        const page = await pages.open("", { query: theme === "light" ? LIGHT : "" });
        const pick = (dark: string, light?: string) => (theme === "light" ? (light ?? dark) : dark);
        const table: [string, string, string][] = [
            ...Object.entries(TOKENS).flatMap(([via, rows]) =>
                rows.map(([token, dark, light]): [string, string, string] => [via, token, pick(dark, light)]),
            ),
            // the root's own: native controls and scroll bars follow the theme, in the signal colour
            ["color-scheme", "color-scheme", theme],
            ["accent-color", "accent-color", "var(--sig)"],
        ];
        const seen = await page.evaluate(readTokens, table);
        expect(Object.fromEntries(seen.map((t) => [t.token, t.seen]))).toEqual(
            Object.fromEntries(seen.map((t) => [t.token, t.want])),
        );
    });

    it.each(SCENES.flatMap((scene) => variants(scene).map((v) => ({ scene, ...v, name: scene.name }))))(
        "$name, $theme theme, reduced motion $reduced",
        async ({ scene, theme, reduced }) => {
            const page = await pages.open(scene.fragment, {
                ...scene.open,
                query: (scene.open?.query ?? "") + (theme === "light" ? LIGHT : ""),
                reducedMotion: reduced ? "reduce" : "no-preference",
            });
            expect((await page.getAttribute("html", "data-theme")) === "instrument-light").toBe(theme === "light");
            await scene.bring?.(page);
            await rest(page);
            for (const row of scene.rows) if (!reduced || row.still) await check(page, row, reduced);
        },
    );
});
