// Run inside zorvik-ui's main window by the update desktop test: uses the Updates panel as a
// user would and logs every text the panel shows on the console ("updates-script: ..."), which
// the test reads. The test fills in whether "Restart Zorvik" is pressed at the end.
const say = (m) => console.log("updates-script: " + m);
(async () => {
    const panel = () =>
        [...document.querySelectorAll("section.panel")].find((p) =>
            (p.querySelector("h3")?.firstChild?.textContent ?? "").trim().startsWith("Updates"),
        );
    const button = (root, prefix) =>
        [...root.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(prefix) && !b.disabled);
    const shown = (root) => [...root.querySelectorAll("p.note, p.warn")].map((p) => p.textContent.trim());
    try {
        const updates = await wait(panel, "the Updates panel");
        say("panel ready");
        let last = "";
        const watch = () => {
            const now = shown(panel() ?? updates).join(" | ");
            if (now !== last) say("shows " + now);
            last = now;
        };
        new MutationObserver(watch).observe(document.body, { subtree: true, childList: true, characterData: true });
        watch();
        // The silent check on open may already have found it.
        await wait(() => button(panel(), "Install") || button(panel(), "Check for updates"), "a button");
        if (!button(panel(), "Install")) button(panel(), "Check for updates").click();
        await wait(() => button(panel(), "Install") || panel().querySelector("p.warn"), "the check's outcome");
        const install = button(panel(), "Install");
        if (!install) {
            watch();
            say("done");
            return;
        }
        say("button " + install.textContent.trim());
        install.click();
        await wait(() => button(panel(), "Restart Zorvik") || panel().querySelector("p.warn"), "the outcome");
        watch();
        if (button(panel(), "Restart Zorvik") && "@RESTART@" === "1") {
            say("restarting");
            button(panel(), "Restart Zorvik").click();
        }
        say("done");
    } catch (e) {
        say("FAIL " + e.message);
    }
})();
