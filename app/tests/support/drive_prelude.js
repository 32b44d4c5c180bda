// Put before each page script that a desktop test runs inside zorvik-ui's main window (see
// Desktop::page_script): its waits, which stretch with the machine's slowness (@SLOW@).
const slow = Number("@SLOW@") || 1;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// The first true value of `fn` (awaited), checked every 50 ms; an error after `limit` ms × slow.
const wait = async (fn, what, limit = 60000) => {
    const end = Date.now() + limit * slow;
    while (Date.now() < end) {
        const v = await fn();
        if (v) return v;
        await pause(50);
    }
    throw new Error("timed out waiting for " + what);
};
// Calls one of the shell's commands as the pages do: a promise of its answer. Answers that are
// not to these calls go on to the page's own reply hook.
const pendingCalls = new Map();
let nextCall = 900000000;
const shell = (cmd, args) =>
    new Promise((resolve, reject) => {
        const reply = window.__zorvik_reply;
        if (!reply || !reply.shellCalls) {
            const wrapped = (id, ok, payload) => {
                const call = pendingCalls.get(id);
                if (!call) return reply && reply(id, ok, payload);
                pendingCalls.delete(id);
                return (ok ? call.resolve : call.reject)(payload);
            };
            wrapped.shellCalls = true;
            window.__zorvik_reply = wrapped;
        }
        const id = nextCall++;
        pendingCalls.set(id, { resolve, reject });
        window.webkit.messageHandlers.zorvik.postMessage({ id, cmd, args: args || {} });
    });
