// The sign-in form of the account section: an e-mail address, then the six-digit code the
// service mails to it. The engine talks to the service and keeps the token.
import { useEffect, useRef, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import { CORE_TAKE_FAILED, sendCore } from "../shared/core";
import { isEvent } from "../shared/engine";
import { type AccountMode, type Notice, readCodeCheck, readCodeRequest, signInOffer, type TokenSource } from "./model";

export const REPLACE_DISARM_MS = 8000;

export function plausibleAddress(text: string): boolean {
    const t = text.trim();
    return t.length > 2 && text.includes("@") && !t.includes(" ");
}

const MODE_PARAGRAPH: Partial<Record<AccountMode, string>> = {
    local_model:
        "Signing in changes nothing about where cleanup runs: your model on this machine keeps doing cleanup and translation, and the text still reaches no network.",
    own_key:
        "Signing in changes nothing about where cleanup runs: your provider key stays in use for cleanup, translation and meeting notes.",
    managed:
        "Signing in changes nothing about where cleanup runs: the token from your environment stays in use for the cloud features.",
};

export function SignInFlow(props: { mode: AccountMode | null; source: TokenSource | null }) {
    const [step, setStep] = useState<"idle" | "email" | "code">("idle");
    const [email, setEmail] = useState("");
    const [code, setCode] = useState("");
    const [busy, setBusy] = useState(false);
    const [notice, setNotice] = useState<Notice | null>(null);
    const [signedIn, setSignedIn] = useState<Record<string, unknown> | null>(null);
    const [armed, setArmed] = useState(false);
    const emailRef = useRef(email);
    emailRef.current = email;

    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p)) return;
            const result = (p.result ?? {}) as Record<string, unknown>;
            if (p.type === "sign_in_started") {
                setBusy(false);
                const r = readCodeRequest(result);
                setNotice(r.notice);
                if (r.advance) setStep("code");
            } else if (p.type === "sign_in_verified") {
                setBusy(false);
                const r = readCodeCheck(result);
                setNotice(r.notice);
                if (r.outcome) {
                    setSignedIn(r.outcome);
                    setStep("idle");
                    setEmail("");
                    setCode("");
                }
            }
        });
        return () => subs.close();
    }, []);

    useEffect(() => {
        if (!armed) return;
        const t = setTimeout(() => setArmed(false), REPLACE_DISARM_MS);
        const onKey = (e: KeyboardEvent) => {
            if (e.key === "Escape") setArmed(false);
        };
        window.addEventListener("keydown", onKey);
        return () => {
            clearTimeout(t);
            window.removeEventListener("keydown", onKey);
        };
    }, [armed]);

    const send = (command: Parameters<typeof sendCore>[0], then?: () => void) => {
        setBusy(true);
        setNotice(null);
        sendCore(command).then(
            () => then?.(),
            () => {
                setBusy(false);
                setNotice({ tone: "warn", text: CORE_TAKE_FAILED });
            },
        );
    };
    const askCode = () => send({ type: "sign_in_start", email });
    const cancel = () => {
        setStep("idle");
        setCode("");
        setNotice(null);
    };

    const offer = signInOffer(props.source);
    const idle = step === "idle" && signedIn === null;
    return (
        <div class="signin">
            {signedIn !== null && (
                <p class="note">
                    <b>Signed in on this machine.</b>
                </p>
            )}
            {idle && offer === "replace" && !armed && (
                <div class="row">
                    <button type="button" disabled={busy} onClick={() => setArmed(true)}>
                        Sign in on a different account
                    </button>
                    <span class="note">
                        This machine is signed in.{" "}
                        <HintBubble label="signing in on a different account">
                            <HintP>
                                To move it to another account, or to sign in afresh after its token was revoked, the
                                stored token is forgotten first and the form opens.
                            </HintP>
                        </HintBubble>
                    </span>
                </div>
            )}
            {idle && offer === "replace" && armed && (
                <div class="row">
                    <button
                        type="button"
                        class="primary"
                        disabled={busy}
                        onClick={() => {
                            setArmed(false);
                            send({ type: "set_config", cleanup_token: "" }, () => {
                                setBusy(false);
                                setSignedIn(null);
                                setStep("email");
                            });
                        }}
                    >
                        Yes, forget this machine’s token
                    </button>
                    <button type="button" disabled={busy} onClick={() => setArmed(false)}>
                        Keep it
                    </button>
                    <span class="note">
                        The token is cleared now and the sign-in form opens. Until the sign-in is finished this machine
                        has no account, so it cannot share. Everything local carries on.
                    </span>
                </div>
            )}
            {idle && offer === "sharing" && (
                <>
                    <p class="note">
                        <b>Sharing needs a Zorvik account.</b> An email address and a six-digit code.{" "}
                        <HintBubble label="signing in to share">
                            <HintP>
                                A share is hosted by us and has to belong to somebody, whoever runs the model.
                            </HintP>
                            {props.mode && MODE_PARAGRAPH[props.mode] && <HintP>{MODE_PARAGRAPH[props.mode]}</HintP>}
                            <HintP>
                                The address stays with the service, and this machine keeps a token and nothing else.
                            </HintP>
                        </HintBubble>
                    </p>
                    <div class="row">
                        <button type="button" class="primary" onClick={() => setStep("email")}>
                            Sign in to share
                        </button>
                    </div>
                </>
            )}
            {idle && props.source === "environment" && (
                <p class="note">
                    A token signed in here is stored but not sent while <code>ZORVIK_CLEANUP_TOKEN</code> is set — it
                    takes over once the variable is cleared and Zorvik restarted.
                </p>
            )}
            {step === "email" && (
                <>
                    <label>
                        Email address
                        <input
                            type="email"
                            autocomplete="email"
                            placeholder="you@example.com"
                            value={email}
                            onInput={(e) => setEmail((e.target as HTMLInputElement).value)}
                        />
                    </label>
                    <p class="note">
                        Used to send the code, and to reach you about your account. It is not stored on this machine.
                    </p>
                    <div class="row">
                        <button
                            type="button"
                            class="primary"
                            disabled={busy || !plausibleAddress(email)}
                            onClick={askCode}
                        >
                            {busy ? "Sending…" : "Send me a code"}
                        </button>
                        <button type="button" disabled={busy} onClick={cancel}>
                            Cancel
                        </button>
                    </div>
                </>
            )}
            {step === "code" && (
                <>
                    <p class="note">
                        A six-digit code is on its way to <b>{email}</b>. It is good for ten minutes, and five wrong
                        guesses use it up.
                    </p>
                    <label>
                        Code
                        <input
                            type="text"
                            inputMode="numeric"
                            autocomplete="one-time-code"
                            maxLength={6}
                            placeholder="123456"
                            value={code}
                            onInput={(e) => setCode((e.target as HTMLInputElement).value)}
                        />
                    </label>
                    <div class="row">
                        <button
                            type="button"
                            class="primary"
                            disabled={busy || code.trim().length !== 6}
                            onClick={() => send({ type: "sign_in_verify", email, code })}
                        >
                            {busy ? "Signing in…" : "Sign in"}
                        </button>
                        <button type="button" disabled={busy} onClick={askCode}>
                            Send another
                        </button>
                        <button type="button" disabled={busy} onClick={cancel}>
                            Cancel
                        </button>
                    </div>
                </>
            )}
            {notice && <p class={notice.tone}>{notice.text}</p>}
        </div>
    );
}
