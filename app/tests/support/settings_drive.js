// Run inside zorvik-ui's main window by the settings desktop test: changes settings on the real
// Settings tab as a user would, and logs each step and each engine report it waits for on the
// console ("settings-script: ..."), which the test reads. The test presses the chord itself.
const say = (m) => console.log("settings-script: " + m);
(async () => {
    // The engine's reports, as the page hears them.
    let config = null;
    let account = null;
    const hook = () => {
        const deliver = window.__zorvik_event;
        if (!deliver || deliver.wrapped) return false;
        const wrapped = (name, payload) => {
            if (name === "core://event" && payload && payload.type === "config") config = payload;
            if (name === "core://event" && payload && payload.type === "account") account = payload;
            if (name === "core://event" && payload && payload.type === "error") say("engine error: " + payload.message);
            return deliver(name, payload);
        };
        wrapped.wrapped = true;
        window.__zorvik_event = wrapped;
        return true;
    };
    const type = (el, value) => {
        const proto = el.tagName === "SELECT" ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
        el.dispatchEvent(new Event(el.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
    };
    const panel = (heading) =>
        [...document.querySelectorAll("section.panel")].find((p) =>
            (p.querySelector("h3")?.firstChild?.textContent ?? "").trim().startsWith(heading),
        );
    const field = (root, label) =>
        [...root.querySelectorAll("label")]
            .find((l) => (l.firstChild?.textContent ?? "").trim() === label)
            ?.querySelector("input, select");
    const button = (root, text) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
    const settle = () => pause(50);

    await wait(hook, "the page bridge");
    await wait(() => document.getElementById("settings-cloud") && panel("Cleanup"), "the settings page");
    say("page ready");

    // A config report arriving while the engine starts resets the panel's draft, as it should; so
    // wait for the file's value first, and type again if a late report still wiped the edit.
    const cleanup = panel("Cleanup");
    await wait(() => field(cleanup, "Timeout (ms)")?.value === "4000", "the file's timeout on the page");
    for (let attempt = 0; ; ++attempt) {
        type(field(cleanup, "Timeout (ms)"), "2500");
        await wait(() => field(cleanup, "Timeout (ms)").value === "2500", "the typed timeout");
        button(cleanup, "Save").click();
        const end = Date.now() + 10000 * slow;
        while (Date.now() < end && !(config && config.cleanup_timeout_ms === 2500)) await pause(100);
        if (config && config.cleanup_timeout_ms === 2500) break;
        if (attempt === 2) throw new Error("timed out waiting for the engine's timeout");
    }
    say("engine timeout " + config.cleanup_timeout_ms);

    const hotkey = panel("Hotkey");
    button(hotkey, "Record").click();
    await wait(() => hotkey.querySelector("kbd.chord-live"), "capture");
    say("capturing");
    const save = await wait(
        () => [...hotkey.querySelectorAll("button")].find((b) => b.textContent.startsWith("Save ")),
        "a captured chord",
    );
    const chord = save.textContent.slice("Save ".length);
    say("captured " + chord);
    save.click();
    await wait(() => config && config.hotkey === chord, "the engine's chord");
    say("engine hotkey " + config.hotkey);

    const editor = panel("Custom buttons");
    button(editor, "Add button").click();
    await settle();
    const row = [...editor.querySelectorAll("fieldset.integration")].at(-1);
    type(field(row, "Id"), "shot-de");
    type(field(row, "Label"), "Screenshot to German");
    type(field(row, "What it does"), "chain");
    await settle();
    button(row, "Add step").click();
    await settle();
    button(row, "Add step").click();
    await settle();
    type(field(row, "Into (leave empty for the Translate setting’s language)"), "German");
    await settle();
    button(editor, "Save buttons").click();
    const saved = await wait(() => (config?.buttons ?? []).find((b) => b.id === "shot-de"), "the engine's button");
    say("engine button " + saved.id + " " + saved.kind + " " + saved.steps.map((s) => s.kind).join(","));

    const accountPanel = panel("Account");
    (await wait(() => button(accountPanel, "Sign in to share"), "the sign-in offer")).click();
    await settle();
    type(field(accountPanel, "Email address"), "ann@example.com");
    await settle();
    button(accountPanel, "Send me a code").click();
    const code = await wait(() => field(accountPanel, "Code"), "the code step");
    type(code, "123456");
    await settle();
    button(accountPanel, "Sign in").click();
    await wait(() => account && account.token_source === "file", "the engine's account");
    // The header's account chip names the account, in its menu.
    (await wait(() => document.querySelector("header .acct-button"), "the account chip")).click();
    const who = await wait(() => {
        const b = document.querySelector(".acct-menu .acct-who b");
        return b?.textContent.includes("ann@example.com") && b;
    }, "the account menu");
    say("signed in as " + account.email + ", shown: " + who.textContent);
})().catch((e) => say("FAIL " + e.message));
