// The top of the "Cloud & account" section: one line on what is off on this machine, and the
// account panel with the sign-in form. Both only read the engine's account report.
import { standingNoticeFor, useAccountReport } from "../account/model";
import { SignInFlow } from "../account/SignInFlow";
import { BusyDots, HintBubble, HintP } from "../shared/controls";

export function StandingNotice() {
    const { account } = useAccountReport();
    if (!account) return null;
    const notice = standingNoticeFor(account.mode, account.token_source);
    return notice ? <p class={"standing " + notice.tone}>{notice.text}</p> : null;
}

export function AccountSection() {
    const { account, failed } = useAccountReport();
    const signed = account?.token_source === "file";
    return (
        <section class="panel">
            <h3>
                Account{" "}
                <HintBubble label="Account">
                    <HintP>
                        Dictation, screen grabs, free mode, meeting recording and transcription, your buttons, webhooks
                        and dictionary all run on this machine without an account.
                    </HintP>
                    <HintP>Nothing on this page affects any of that.</HintP>
                </HintBubble>
            </h3>
            <p class="note">An account is only needed for the cloud features and for sharing.</p>
            {!account &&
                (failed ? (
                    <p class="note">Zorvik could not be asked about this machine's account — is it still running?</p>
                ) : (
                    <p class="note">
                        Asking the core… <BusyDots />
                    </p>
                ))}
            {account?.mode === "local" && (
                <p class="note">
                    <b>Local only.</b> No cloud endpoint is configured, so nothing leaves this machine.{" "}
                    <HintBubble label="Local only">
                        <HintP>
                            Cleanup runs on rules, which is a supported way to use Zorvik rather than a degraded one.
                        </HintP>
                        <HintP>
                            See the <b>Cleanup</b> panel below if you want the model pass, translation or meeting notes
                            as well.
                        </HintP>
                    </HintBubble>
                </p>
            )}
            {account?.mode === "local_model" && (
                <p class="note">
                    <b>Your own model, on this machine.</b> Cleanup and translation go to the server you configured, so
                    the model runs without the text reaching a network.{" "}
                    <HintBubble label="your own model">
                        <HintP>
                            {signed
                                ? "This machine is signed in, which is all a share link asks of it; the account moves nothing off this machine."
                                : "The sign-in below is for share links, which have to belong to an account; it moves nothing off this machine."}
                        </HintP>
                    </HintBubble>
                </p>
            )}
            {account?.mode === "own_key" && (
                <p class="note">
                    <b>Your own key.</b> <code>ZORVIK_PROVIDER_KEY</code> is set, so cloud cleanup, translation and
                    meeting notes run against your own provider.{" "}
                    <HintBubble label="your own key">
                        <HintP>Your key is never written to a file and never sent anywhere but the proxy.</HintP>
                        <HintP>
                            The one thing the key does not cover is <b>sharing</b>, which needs a Zorvik account{" "}
                            {signed ? "— and this machine is signed in for exactly that." : "— the sign-in is below."}
                        </HintP>
                    </HintBubble>
                </p>
            )}
            {account?.mode === "no_credentials" && (
                <p class="warn">
                    An endpoint is configured with neither a key nor a token, so cloud requests are refused. Setting{" "}
                    <code>ZORVIK_PROVIDER_KEY</code> uses your own provider; signing in below stores the token this
                    endpoint is missing. Dictation is unaffected either way.
                </p>
            )}
            {account?.mode === "managed" && (
                <p class="note">
                    <b>Managed.</b> Cloud cleanup, translation and meeting notes run on our inference, with no key for
                    you to obtain.
                </p>
            )}
            {account?.token_source === "environment" && (
                <p class="note">
                    <b>This machine’s token comes from the environment.</b> <code>ZORVIK_CLEANUP_TOKEN</code> is set, so
                    a sign-in on this panel changes nothing that is sent while it is set.{" "}
                    <HintBubble label="the token from the environment">
                        <HintP>Every request carries that token rather than one signed in here.</HintP>
                        <HintP>
                            When the variable holds a token the service will not accept, sharing is refused, having no
                            account to hang off.
                        </HintP>
                        <HintP>
                            To use an account of your own on this machine, clear the variable and restart Zorvik, then
                            sign in below.
                        </HintP>
                    </HintBubble>
                </p>
            )}
            <SignInFlow mode={account?.mode ?? null} source={account?.token_source ?? null} />
        </section>
    );
}
