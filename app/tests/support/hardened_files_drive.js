// Run inside zorvik-ui's main window by the hardened files desktop test: saves the preferences,
// then shows each file the test lists (@ASSETS@, [name, path] pairs) as an image through the
// asset address, as the toolbar shows a button's icon, and after each one makes a call to see
// that the shell still answers. Logs on the console, for the test to read:
// "files-script: prefs ok <prefs>" or "prefs error <why>", "asset <name> loaded <w>x<h>",
// "refused" or "NO ANSWER", and "after <name> ok" or "NO REPLY".
const say = (m) => console.log("files-script: " + m);
const answered = (p) =>
    Promise.race([p, pause(20000 * slow).then(() => Promise.reject("NO REPLY"))]);
const show = (path) =>
    new Promise((resolve) => {
        const img = new Image();
        const timer = setTimeout(() => resolve("NO ANSWER"), 60000 * slow);
        img.onload = () => {
            clearTimeout(timer);
            resolve("loaded " + img.naturalWidth + "x" + img.naturalHeight);
        };
        img.onerror = () => {
            clearTimeout(timer);
            resolve("refused");
        };
        img.src = "asset://localhost/" + encodeURIComponent(path);
    });
(async () => {
    await wait(() => window.__zorvik_reply && window.webkit?.messageHandlers?.zorvik, "the page bridge");
    try {
        say("prefs ok " + JSON.stringify(await answered(shell("set_ui_prefs", { prefs: { theme: "light" } }))));
    } catch (e) {
        say("prefs error " + (e?.message ?? e));
    }
    for (const [name, path] of @ASSETS@) {
        say("asset " + name + " " + (await show(path)));
        try {
            await answered(shell("get_ui_prefs"));
            say("after " + name + " ok");
        } catch (e) {
            say("after " + name + " " + (e?.message ?? e));
        }
    }
    say("done");
})().catch((e) => say("FAIL " + e));
