// What the pages know of this machine's account, read from the engine's `account` event, and the
// sign-in texts that the share and team views show. Kept apart so that it can become part of the
// account panel's own store.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { sendCoreQuietly } from "./core";
import { isEvent } from "./engine";

export interface AccountView {
    /** "managed", "local", … as the engine reports it; null before the first report. */
    mode: string | null;
    /** Where the token comes from: "file", "environment", "none"; null before the first report. */
    tokenSource: string | null;
    email: string | null;
}

export function readAccount(e: Record<string, unknown>): AccountView {
    const text = (v: unknown) => (typeof v === "string" ? v : null);
    return { mode: text(e.mode), tokenSource: text(e.token_source), email: text(e.email) };
}

/** The last `account` report seen by this window. */
export const accountView = signal<AccountView | null>(null);

/** Follows `account` events while the calling view is mounted, and asks for one. */
export function useAccount(): AccountView | null {
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (isEvent(p) && p.type === "account") accountView.value = readAccount(p);
        });
        sendCoreQuietly({ type: "get_account" });
        return () => subs.close();
    }, []);
    return accountView.value;
}

/** The text of an "unauthorized" outcome: what the machine was doing and where to sign in again. */
export function reSignInText(what: string, detail: string, tokenSource: string | null, where: string): string {
    if (tokenSource === "environment")
        return (
            "This machine cannot " +
            what +
            ": ZORVIK_CLEANUP_TOKEN is set in its environment and holds a token the service refused (" +
            detail +
            "). Signing in here changes nothing while that variable is set — clear it, restart Zorvik, and then sign in."
        );
    return (
        "This machine has to sign in again before it can " + what + " — " + detail + ". The sign-in is " + where + "."
    );
}

export function signInPointer(mode: string | null): string {
    if (mode === null) return "The sign-in is in Settings › Account.";
    return "The button is in Settings › Account: Sign in to share.";
}
