// First code of every window: theme before the first paint, then the window preferences, then
// the one view that the address's fragment names.
import "@fontsource-variable/archivo";
import "@fontsource-variable/jetbrains-mono";
import "./styles/app.css";
import { render } from "preact";
import { invoke, setBridge } from "./bridge";
import { makeFakeBridge } from "./fake";
import { startDemo } from "./demo";
import { WindowRouter } from "./router";
import { adoptPrefsTeam, adoptPrefsTheme, startTheme } from "./shared/theme";

function installFakeWhenAsked(): void {
    const w = window as unknown as { webkit?: { messageHandlers?: { zorvik?: unknown } }; __zorvikFake?: unknown };
    if (w.webkit?.messageHandlers?.zorvik) return;
    const params = new URLSearchParams(window.location.search);
    if (!params.has("fake")) return;
    const fake = makeFakeBridge();
    w.__zorvikFake = fake;
    setBridge(fake);
    // Tests set up the fake's answers before the page's first call.
    const preset = (w as { __zorvikPreset?: (f: typeof fake) => void }).__zorvikPreset;
    if (typeof preset === "function") preset(fake);
    if (params.get("fake") === "demo") startDemo(fake);
}

installFakeWhenAsked();
startTheme();
invoke("get_ui_prefs").then(
    (prefs) => {
        const p = (prefs ?? {}) as Record<string, unknown>;
        adoptPrefsTheme(p.theme);
        adoptPrefsTeam(p.active_team);
    },
    () => {},
);
render(<WindowRouter />, document.getElementById("root")!);
