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
