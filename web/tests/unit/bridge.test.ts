// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
    DESKTOP_COMMANDS,
    ENGINE_COMMANDS,
    ENGINE_EVENT_KINDS,
    nativeBridge,
    PAGE_EVENTS,
    setBridge,
    Subscriptions,
} from "../../src/bridge";
import { makeFakeBridge } from "../../src/fake";
import {
    commandTagsInContract,
    contractEvents,
    desktopCommandsInContract,
    engineCommandTags,
    eventKindsInContract,
    pageEventsInContract,
} from "../contract";

// Engine commands the pages never send: the shell's own (its pick and capture windows, the tray,
// start-up and shut-down), and the hotkeys'.
const SENT_BY_THE_SHELL_ONLY = [
    "capture_saved",
    "free_element",
    "free_image",
    "free_pick",
    "free_pick_cancel",
    "ping",
    "shutdown",
    "start",
    "stop",
];

describe("name tables match the contract", () => {
    it("engine event kinds are exactly the contract's kinds, and every golden line carries its file's kind", () => {
        expect([...ENGINE_EVENT_KINDS].sort()).toEqual(eventKindsInContract());
        for (const kind of eventKindsInContract()) {
            for (const line of contractEvents(kind)) expect(line.type).toBe(kind);
        }
    });

    it("desktop commands are exactly the shell's list", () => {
        expect([...DESKTOP_COMMANDS]).toEqual(desktopCommandsInContract());
        expect(new Set(DESKTOP_COMMANDS).size).toBe(DESKTOP_COMMANDS.length);
    });

    it("page events are exactly the shell's list", () => {
        expect([...PAGE_EVENTS]).toEqual(pageEventsInContract());
    });

    it("engine commands are exactly the engine's tags, less those only the shell sends", () => {
        const tags = engineCommandTags();
        expect(tags.length).toBeGreaterThan(50);
        // Neither list may claim a tag twice, nor a tag both send.
        expect(new Set(tags).size).toBe(tags.length);
        expect(new Set([...ENGINE_COMMANDS, ...SENT_BY_THE_SHELL_ONLY]).size).toBe(
            ENGINE_COMMANDS.length + SENT_BY_THE_SHELL_ONLY.length,
        );
        // A new engine command lands in one of the two lists; a dropped one leaves both.
        expect([...ENGINE_COMMANDS, ...SENT_BY_THE_SHELL_ONLY].sort()).toEqual([...tags].sort());
        // the golden lines only use tags the engine knows (a sanity check of the reader above)
        expect(commandTagsInContract().has("edit_dictionary")).toBe(true);
    });
});

describe("native bridge", () => {
    afterEach(() => setBridge(null));

    it("posts {id, cmd, args} and settles on the shell's reply", async () => {
        const posted: { id: number; cmd: string; args: unknown }[] = [];
        const w = {} as Window;
        const b = nativeBridge({ postMessage: (m) => posted.push(m as never) }, w);
        const one = b.invoke("get_ui_prefs");
        const two = b.invoke("core_command", { payload: { type: "toggle" } });
        expect(posted.map((p) => p.cmd)).toEqual(["get_ui_prefs", "core_command"]);
        expect(posted[1].args).toEqual({ payload: { type: "toggle" } });
        const reply = (w as unknown as { __zorvik_reply: (id: number, ok: boolean, p: unknown) => void })
            .__zorvik_reply;
        reply(posted[1].id, false, "core is not running");
        reply(posted[0].id, true, { theme: "light" });
        reply(999, true, null); // unknown ids are ignored
        await expect(one).resolves.toEqual({ theme: "light" });
        await expect(two).rejects.toBe("core is not running");
    });

    it("delivers events by name to every listener until it lets go", async () => {
        const w = {} as Window;
        const b = nativeBridge({ postMessage: () => {} }, w);
        const got: unknown[] = [];
        const off = await b.listen("core://event", (p) => got.push(p));
        const deliver = (w as unknown as { __zorvik_event: (n: string, p: unknown) => void }).__zorvik_event;
        deliver("core://event", { type: "state", state: "listening" });
        deliver("core://log", "ignored by this listener");
        off();
        deliver("core://event", { type: "state", state: "idle" });
        expect(got).toEqual([{ type: "state", state: "listening" }]);
    });

    it("a post that throws rejects the call with its text", async () => {
        const b = nativeBridge(
            {
                postMessage: () => {
                    throw new Error("handler gone");
                },
            },
            {} as Window,
        );
        await expect(b.invoke("core_ready")).rejects.toBe("handler gone");
    });
});

describe("subscriptions tied to a view", () => {
    afterEach(() => setBridge(null));

    it("drop a registration that completes after close, and ignore late payloads", async () => {
        const fake = makeFakeBridge();
        let release!: () => void;
        const gate = new Promise<void>((r) => (release = r));
        const listen = fake.listen.bind(fake);
        fake.listen = async (e, cb) => {
            await gate;
            return listen(e, cb);
        };
        setBridge(fake);
        const cb = vi.fn();
        const subs = new Subscriptions();
        subs.listen("core://event", cb);
        subs.close();
        release();
        await new Promise((r) => setTimeout(r, 0));
        expect(fake.listeners("core://event")).toBe(0);
        fake.emit("core://event", { type: "state", state: "idle" });
        expect(cb).not.toHaveBeenCalled();
    });
});
