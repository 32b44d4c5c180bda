// Run inside zorvik-ui's main window by the pick desktop test: once the engine is ready it opens
// a free session, then starts an element pick as the toolbar's element entry does, twice (the
// second after the first one's picture is filed), and logs on the console ("pick-script: ...")
// what it did and what the engine answered, which the test reads.
const say = (m) => console.log("pick-script: " + m);
(async () => {
    const seen = [];
    const hook = () => {
        const deliver = window.__zorvik_event;
        if (!deliver || deliver.wrapped) return false;
        const wrapped = (name, p) => {
            if (name === "core://event" && p && typeof p.type === "string") {
                seen.push(p);
                if (p.type === "pick_hover") say("hover " + p.name);
                if (p.type === "pick_done") say("done " + p.name + " " + p.role + " " + [p.x, p.y, p.w, p.h].join(","));
                if (p.type === "pick_cancelled") say("cancelled");
                if (p.type === "free_ref") say("ref " + p.kind + " " + p.preview);
                if (p.type === "free") say("free " + p.active + " " + p.assets_dir);
                if (p.type === "error") say("engine error: " + p.message);
            }
            if (name === "core://log" && typeof p === "string" && p.startsWith("pick: ")) say("shell " + p);
            return deliver(name, p);
        };
        wrapped.wrapped = true;
        window.__zorvik_event = wrapped;
        return true;
    };
    const after = (type, from) => seen.slice(from).find((p) => p.type === type);

    await wait(hook, "the page bridge");
    // With "hidden" the picks start once the main window is out of sight (its page no longer shown).
    if ("@MAIN@" === "hidden") {
        await wait(() => document.visibilityState === "hidden", "the main window hidden");
        say("main hidden");
    }
    await wait(() => shell("core_ready").catch(() => null), "the engine");
    say("engine ready");
    let from = seen.length;
    await shell("core_command", { payload: { type: "free_toggle" } });
    await wait(() => after("free", from), "the free session");
    for (const n of [1, 2]) {
        from = seen.length;
        await shell("pick_start");
        say("picking " + n);
        await wait(() => after("pick_done", from) || after("pick_cancelled", from), "the end of pick " + n);
        if (after("pick_done", from)) await wait(() => after("free_ref", from), "the picked element's reference");
    }
    say("finished");
})().catch((e) => say("FAIL " + e));
