// Run inside zorvik-ui's main window by desktop tests that call the shell's commands as the
// pages do. The test asks through its stand-in engine: an engine event {"type":"test_call",
// "cmd":..., "args":{...}} makes this script call that command, and its answer is logged on the
// console ("calls-script: <cmd> -> ok <JSON>" or "... -> error <text>"), which the test reads.
// Engine error events, "dictadd://shown" and "core://log" lines are logged as they arrive.
const say = (m) => console.log("calls-script: " + m);
(async () => {
    const hook = () => {
        const deliver = window.__zorvik_event;
        if (!deliver || deliver.wrapped) return false;
        const wrapped = (name, p) => {
            if (name === "dictadd://shown") say("dictadd shown");
            if (name === "core://log") say("log " + p);
            if (name === "core://event" && p && p.type === "error") say("engine error " + JSON.stringify(p.message));
            if (name === "core://event" && p && p.type === "test_call") {
                shell(p.cmd, p.args).then(
                    (v) => say(p.cmd + " -> ok " + JSON.stringify(v)),
                    (e) => say(p.cmd + " -> error " + e),
                );
                return undefined;
            }
            return deliver(name, p);
        };
        wrapped.wrapped = true;
        window.__zorvik_event = wrapped;
        return true;
    };
    try {
        await wait(hook, "the page bridge");
        say("ready");
    } catch (e) {
        say("FAIL " + e.message);
    }
})();
