// The machine's account as the engine reports it, and the small readers and formatters that the
// account chip, the sign-in form and the library's share views all use.
import { useEffect, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { sendCore } from "../shared/core";
import { isEvent } from "../shared/engine";

export type AccountMode = "local" | "local_model" | "own_key" | "managed" | "no_credentials";
export type TokenSource = "file" | "environment" | "none";

export interface AccountReport {
    mode: AccountMode;
    token_source: TokenSource;
    email: string | null;
}

export interface Notice {
    tone: "note" | "warn";
    text: string;
}

export const ACCOUNT_REASK_MS = 3000;

export function readAccount(p: Record<string, unknown>): AccountReport {
    return {
        mode: String(p.mode ?? "local") as AccountMode,
        token_source: String(p.token_source ?? "none") as TokenSource,
        email: typeof p.email === "string" ? p.email : null,
    };
}

export function isSignedIn(source: TokenSource | null): boolean {
    return source !== null && source !== "none";
}

/**
 * The account of this machine while the calling view is open: asks at once and once more after
 * a short while (the engine may still be starting), and again after every settings change.
 */
export function useAccountReport(): { account: AccountReport | null; failed: boolean } {
    const [account, setAccount] = useState<AccountReport | null>(null);
    const [failed, setFailed] = useState(false);
    useEffect(() => {
        const subs = new Subscriptions();
        const ask = () =>
            sendCore({ type: "get_account" }).catch(() => {
                if (!subs.isClosed) setFailed(true);
            });
        subs.listen("core://event", (p) => {
            if (!isEvent(p)) return;
            if (p.type === "account") setAccount(readAccount(p));
            else if (p.type === "config") ask();
        });
        ask();
        const timer = setTimeout(ask, ACCOUNT_REASK_MS);
        return () => {
            clearTimeout(timer);
            subs.close();
        };
    }, []);
    return { account, failed };
}

function parseDate(text: string): Date | null {
    const d = new Date(text);
    return Number.isNaN(d.getTime()) ? null : d;
}

export function formatDate(text: string): string {
    const d = parseDate(text);
    return d ? d.toLocaleDateString(undefined, { day: "numeric", month: "long", year: "numeric" }) : text;
}

export function formatClockTime(text: string): string {
    const d = parseDate(text);
    return d ? d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" }) : text;
}

export function accountInitials(email: string | null | undefined): string | null {
    if (!email) return null;
    const local = email.split("@")[0].trim();
    if (local === "") return null;
    const pieces = local.split(/[._\-+]+/).filter((p) => p !== "");
    const two = pieces.length >= 2 ? pieces[0][0] + pieces[1][0] : local.slice(0, 2);
    return two.toUpperCase();
}

export function signInOffer(source: TokenSource | null): "replace" | "sharing" {
    return source === "file" ? "replace" : "sharing";
}

export const NOT_EMAILED =
    "The code was created but not emailed — this service has no mail provider configured, so only its operator can see it. Nothing is going to arrive.";

/** What a code request's answer means for the form: move on to the code, and what to say. */
export function readCodeRequest(result: Record<string, unknown>): { advance: boolean; notice: Notice | null } {
    switch (result.outcome) {
        case "sent":
            return { advance: true, notice: result.delivered === true ? null : { tone: "warn", text: NOT_EMAILED } };
        case "rate_limited":
            return {
                advance: false,
                notice: {
                    tone: "warn",
                    text:
                        "Too many codes have gone to that address. There will be room for another after " +
                        formatClockTime(String(result.retry_after ?? "")) +
                        ".",
                },
            };
        default:
            return { advance: false, notice: { tone: "warn", text: String(result.detail ?? "") } };
    }
}

export function readCodeCheck(result: Record<string, unknown>): {
    outcome: Record<string, unknown> | null;
    notice: Notice | null;
} {
    if (result.outcome === "signed_in") return { outcome: result, notice: null };
    return { outcome: null, notice: { tone: "warn", text: String(result.detail ?? "") } };
}

// The sign-in texts are shared with the share and team views.
export { reSignInText, signInPointer } from "../shared/account";

/** The one line at the top of the cloud section: what is off on this machine, or nothing. */
export function standingNoticeFor(mode: AccountMode, source: TokenSource): Notice | null {
    if (source === "environment") return null;
    const signed = source === "file";
    switch (mode) {
        case "no_credentials":
            return {
                tone: "warn",
                text: "Cloud cleanup, translation, meeting notes and share links are all off: this machine is set up for the cloud but has no account. Sign in in the Account panel directly below to turn them on.",
            };
        case "own_key":
            return signed
                ? null
                : {
                      tone: "note",
                      text: "Sharing is off until this machine signs in — a share link has to belong to an account. Your provider key is unaffected: cloud cleanup, translation and meeting notes run on it. The sign-in is in Account, directly below.",
                  };
        case "local_model":
            return signed
                ? {
                      tone: "note",
                      text: "Meeting notes are off while your model runs on this machine — they have no local backend. Cleanup and translation run locally, and sharing is unaffected.",
                  }
                : {
                      tone: "note",
                      text: "Your model runs on this machine, so cleanup and translation need no account. Two things stay off: meeting notes, which have no local backend, and share links, which need an account — the sign-in is in Account, directly below.",
                  };
        case "local":
            return signed
                ? null
                : {
                      tone: "note",
                      text: "Everything on this machine works without an account. Cloud cleanup, translation, meeting notes and share links wait until there is one — the sign-in is in Account, directly below.",
                  };
        default:
            return null;
    }
}
