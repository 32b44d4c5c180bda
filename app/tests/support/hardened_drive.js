// Run inside zorvik-ui's main window by the hardening desktop test: makes the calls a hostile
// page could make straight at the bridge and logs each reply on the console
// ("hardened-script: <what> ok|error <payload>"), which the test reads. A call that gets no
// reply within the wait is logged as "NO REPLY".
const say = (m) => console.log("hardened-script: " + m);
(async () => {
    const post = (cmd, args) =>
        new Promise((resolve) => {
            const id = 900000 + Math.floor(Math.random() * 100000);
            const reply = window.__zorvik_reply;
            const timer = setTimeout(() => resolve({ ok: false, payload: "NO REPLY" }), 20000 * slow);
            window.__zorvik_reply = (rid, ok, payload) => {
                if (rid !== id) return reply(rid, ok, payload);
                window.__zorvik_reply = reply;
                clearTimeout(timer);
                resolve({ ok, payload });
            };
            window.webkit.messageHandlers.zorvik.postMessage({ id, cmd, args: args || {} });
        });
    const show = (what, r) =>
        say(what + " " + (r.ok ? "ok " : "error ") + (typeof r.payload === "string" ? r.payload : JSON.stringify(r.payload)));
    await wait(() => window.__zorvik_reply && window.webkit?.messageHandlers?.zorvik, "the page bridge");
    show("surrogate", await post("capture_reopen", { path: "@REOPEN@\ud800" }));
    show("nul", await post("capture_reopen", { path: "@REOPEN@\u0000.txt" }));
    show("reopen", await post("capture_reopen", { path: "@REOPEN@" }));
    show("save", await post("capture_save", { pngBase64: "@PNG@", sidecarJson: '@SIDECAR@' }));
    show("prefs", await post("get_ui_prefs"));
    show("autostart", await post("autostart_status"));
    say("done");
})().catch((e) => say("FAIL " + e));
