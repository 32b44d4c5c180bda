// The Help tab: a fixed guide; its only live values are the two configured chords.
import { chordLabel } from "../shared/core";
import { PointerText } from "../shared/navigate";
import { SymbolText } from "../shared/glyph";

export const DEFAULT_CLEANUP_ADDRESS = "https://cloud.zorvik.dev/cleanup";

export function HelpPage({
    hotkey = "Ctrl+Win",
    paletteHotkey = "Ctrl+Shift",
}: {
    hotkey?: string;
    paletteHotkey?: string;
}) {
    const chord = chordLabel(hotkey || "Ctrl+Win");
    const palette = chordLabel(paletteHotkey || "Ctrl+Shift");
    const key = <kbd>{chord}</kbd>;
    const plus = (letter: string) => chord + "+" + letter;
    return (
        <div class="help">
            <section class="panel help-panel">
                <h2>The first five minutes</h2>
                <p class="note">
                    Zorvik needs a speech model before it can hear anything. The installer does not carry it, so the
                    first start shows <b>One more step</b> with one Download button: 142 MB, fetched once and checked
                    against its published size and checksum. Until then dictation says so instead of failing quietly.
                </p>
                <ol class="help-steps">
                    <li>Press Download on the first-run panel and let it finish.</li>
                    <li>
                        Put the caret where you can type (a chat box will do), hold {key}, say a sentence and release.
                    </li>
                    <li>
                        The text lands at the caret and your clipboard is put back the way you left it. That is the
                        whole product; everything else is a variation on it.
                    </li>
                </ol>
                <p class="note">
                    No account, no sign-in, no network. The recording, the model and the transcript stay on this
                    machine.
                </p>
            </section>

            <section class="panel help-panel">
                <h2>The one gesture, and the variations</h2>
                <p class="note">
                    Holding {key} brings up the mode palette above the listening pill, one chip per mode with its
                    letter. Press the letter while the chord is held, or click the chip. The letters stay live for five
                    seconds, and the palette fades exactly when they stop working.
                </p>
                <table class="help-table">
                    <tbody>
                        <tr>
                            <th>Hold {key}</th>
                            <td>Dictate into whatever has focus.</td>
                        </tr>
                        <tr>
                            <th>Double-tap it, or {plus("F")}</th>
                            <td>
                                Free mode: narrate for as long as you like, collecting selections and grabs as you go.
                                Double-tap again to finish; the note is pasted and saved.
                            </td>
                        </tr>
                        <tr>
                            <th>{plus("S")}</th>
                            <td>Freeze the screen and drag out a region.</td>
                        </tr>
                        <tr>
                            <th>{plus("M")}</th>
                            <td>Start or stop a meeting recording.</td>
                        </tr>
                        <tr>
                            <th>{plus("T")}</th>
                            <td>Translate the selection. Needs a cleanup endpoint — see below.</td>
                        </tr>
                        <tr>
                            <th>{plus("C")}</th>
                            <td>
                                Show your Claude usage (the 5-hour and weekly limits) in a small popup that fades on its
                                own, read from the sign-in that Claude Code already keeps in{" "}
                                <code>~/.claude/.credentials.json</code>.
                            </td>
                        </tr>
                        <tr>
                            <th>{plus("D")}</th>
                            <td>
                                Put the selected word into your vocabulary. With nothing selected, a type-a-word popup
                                opens instead.
                            </td>
                        </tr>
                        <tr>
                            <th>
                                Hold <kbd>{palette}</kbd>
                            </th>
                            <td>
                                The same palette with nothing recording, for a grab, a recording or a dictionary word
                                without dictating. It shows while held, a double-tap keeps it open, one tap (or its{" "}
                                <SymbolText text="✕" />) dismisses it, and the microphone stays closed throughout.
                            </td>
                        </tr>
                    </tbody>
                </table>
                <p class="note">
                    Rebind the chord in{" "}
                    <b>
                        <PointerText text="Settings → Hotkey" />
                    </b>
                    , which captures it as you press it. The keyboard hook observes keys rather than swallowing them, so
                    a single-key binding still reaches the application you are typing into: pick a key that applications
                    ignore.
                </p>
            </section>

            <section class="panel help-panel">
                <h2>Make it hear your words</h2>
                <p class="note">
                    In rough order of benefit. The first costs nothing in latency and fixes more than the rest together.
                </p>
                <ol class="help-steps">
                    <li>
                        <b>Teach it your vocabulary.</b> Select a word anywhere and press <kbd>{plus("D")}</kbd>, or use
                        the Dictionary tab. Unbiased, the standard model writes <code>shadcn</code> as “shadkin”; one
                        line fixes it. Only the first 36 terms reach the recogniser; past that, add a <em>fix</em>,
                        which is unbounded and applied after the decode.
                    </li>
                    <li>
                        <b>Switch on a vocabulary pack.</b> Five packs ship built in (software development, accounting,
                        business, medical, legal), each sized to fit on its own. Enabling several overflows the 36-term
                        cap, and the editor says when you are over.
                    </li>
                    <li>
                        <b>Move up a model size.</b> <PointerText text="Settings → Speech model" /> offers a more
                        accurate model at roughly three times the decode time. It downloads on switching and is swapped
                        into the running engine without a restart. Worth it for long prose, not if the dictionary
                        already fixes the errors.
                    </li>
                    <li>
                        <b>Use a better microphone.</b> No setting recovers a word the microphone never captured;{" "}
                        <PointerText text="Settings → Microphone" /> switches the device live.
                    </li>
                </ol>
                <p class="note">
                    Cleanup rewrites prose, not hearing. It never learns what you actually said, so a misheard name
                    stays misheard however it is configured — mishearings are the dictionary’s job.
                </p>
            </section>

            <section class="panel help-panel">
                <h2>What stays here, and what can leave</h2>
                <p class="note">
                    Everything runs on this machine with no account and no network: dictation, free mode, meeting
                    recording and <em>transcription</em>, history and export, the dictionary and every pack, both speech
                    models, custom buttons and your own webhooks.
                </p>
                <p class="note">
                    Exactly three things can leave, each only with an endpoint you have configured:{" "}
                    <b>cleanup escalation</b>, <b>translate</b> and <b>meeting notes</b>. With no endpoint set nothing
                    is sent: dictation falls back to the local rules and the other two do not run.
                </p>
                <p class="note">
                    Escalation ships as <em>When it helps</em>: the rules handle most utterances locally, and the
                    endpoint is called only for a requested transform or a long unpunctuated stretch.{" "}
                    <PointerText text="Settings → Cleanup" /> holds the other two choices. An escalated request carries
                    the focused application, the kind of control and its field name, your dictionary terms and the
                    previous utterance there — never the window title, which can carry document names and ticket titles,
                    and never audio.
                </p>
                <p class="note">
                    Webhooks are separate from all of that. They are your URLs, they do not go through the cleanup
                    endpoint, and clearing that endpoint does not stop them.
                </p>
            </section>

            <section class="panel help-panel">
                <h2>Turning the cloud features on</h2>
                <p class="note">
                    All cloud features use the same endpoint. Answer <b>Zorvik runs it</b> under{" "}
                    <b>
                        <PointerText text="Settings → Cleanup" />
                    </b>{" "}
                    and leave the address blank to use the address Zorvik ships with:
                </p>
                <p class="note path">{DEFAULT_CLEANUP_ADDRESS}</p>
                <p class="note">
                    Clearing that field is also how you get back to it after pointing the app somewhere else. If you do
                    enter an address, enter the full path — a bare host answers 404, so the path is load-bearing.
                </p>
                <ol class="help-steps">
                    <li>
                        <b>Your own provider key.</b> Set <code>ZORVIK_PROVIDER_KEY</code> as a user environment
                        variable and the requests carry your key. The service forwards a supplied key to OpenRouter, so
                        it is an OpenRouter key.
                    </li>
                </ol>
            </section>

            <section class="panel help-panel">
                <h2>Record a meeting</h2>
                <p class="note">
                    Hold {key} and press <kbd>M</kbd>, use the tray item, or press Record on the Meetings tab. The
                    microphone and, where the sound card allows it, the system output are recorded, so both halves of a
                    call are transcribed on this machine. Press again to stop.
                </p>
                <p class="note">
                    The transcript is written whatever else happens. Notes are the last step and the only part that
                    needs an endpoint; if they fail, the recording and the transcript are already saved and{" "}
                    <b>Regenerate notes</b> retries them.
                </p>
                <ul class="help-list">
                    <li>
                        <b>Wear headphones if you can.</b> On speakers the far side bleeds into your own side of the
                        transcript.
                    </li>
                    <li>
                        <b>Loopback is not always available.</b> Zorvik then falls back to the microphone alone and says
                        so instead of failing the meeting.
                    </li>
                    <li>
                        <b>Speakers are channels, not people.</b> This version labels “Me” and “Them” and does not split
                        several remote voices.
                    </li>
                    <li>
                        <b>Dictation always wins.</b> Transcribing a meeting yields to any dictation, so push-to-talk
                        stays fast during a long recording.
                    </li>
                </ul>
            </section>

            <section class="panel help-panel">
                <h2>Grab the screen</h2>
                <p class="note">
                    <kbd>{plus("S")}</kbd> freezes the monitor under the cursor and opens a region selector. Drag a
                    region to save it, or use the annotator: arrows, boxes, pen, highlighter, text, pixelation and
                    auto-numbered step badges. Copy puts a real image on the clipboard; Save writes the PNG.
                </p>
                <p class="note">
                    Every save writes a sidecar file beside the image with the clean picture and the annotation list, so
                    a grab stays editable.
                </p>
                <p class="note">
                    During a free-mode session a tap of {key} opens the session toolbar (text selection, quick grab,
                    annotate, element pick, Finish), and <kbd>PrintScreen</kbd> grabs at any point of the session.
                </p>
            </section>

            <section class="panel help-panel">
                <h2>Send finished work somewhere</h2>
                <p class="note">
                    An integration is a URL of yours that receives one JSON POST when a note, a grab or a translation is
                    finished. Add it in{" "}
                    <b>
                        <PointerText text="Settings → Integrations" />
                    </b>
                    , which has a Test button per destination that posts a sample and shows the reply.
                </p>
                <ul class="help-list">
                    <li>
                        <b>Delivery never blocks you.</b> A background thread makes three attempts, every outcome shows
                        in the Activity feed, the note is pasted and saved regardless, and a failed delivery can be
                        retried from its card in the Library.
                    </li>
                    <li>
                        <b>Secrets are encrypted at rest</b> against your user account. A configuration file copied to
                        another machine keeps everything but the secret, which must be pasted again there.
                    </li>
                    <li>
                        <b>Images travel as paths, not bytes.</b> A receiver on the same machine can open them; one
                        elsewhere cannot.
                    </li>
                </ul>
                <p class="note">
                    <b>Custom buttons</b> put your own actions on the session toolbar and the mode palette: post to an
                    integration, or run a program and paste its output at the caret. The first run of a command button
                    shows the exact command line and does nothing until you approve it in{" "}
                    <b>
                        <PointerText text="Settings → Custom buttons" />
                    </b>
                    .
                </p>
            </section>

            <section class="panel help-panel">
                <h2>Where things land</h2>
                <p class="note">
                    Everything is a readable file in one folder that you can back up: <code>~/.zorvik/</code>
                </p>
                <table class="help-table">
                    <tbody>
                        {HELP_FILES.map(([name, text]) => (
                            <tr key={name}>
                                <th>{name}</th>
                                <td>{text}</td>
                            </tr>
                        ))}
                    </tbody>
                </table>
                <p class="note">
                    The speech models live apart from these, in <code>~/.local/share/Zorvik/models/</code> (under{" "}
                    <code>$XDG_DATA_HOME</code> when that is set), with <code>core.log</code> one folder up: they are
                    large or rewritten on every start, and your own folder is where a user may always write.
                </p>
            </section>
        </div>
    );
}

const HELP_FILES: [string, string][] = [
    ["config.toml", "Every setting, plus your integrations and custom buttons."],
    ["dictionary.toml, packs/", "Vocabulary, fixes, filler words, and your own packs."],
    ["notes/", "Free-session notes as Markdown, with each session’s images beside them."],
    ["screenshots/", "Saved grabs, each PNG with the sidecar that keeps it editable."],
    ["recordings/", "Screen recordings, each MP4 with its transcript beside it."],
    ["captures/", "Where both used to go. Anything already here stays, and still opens from the Library."],
    ["sessions/", "Meetings: audio, transcripts, notes."],
    ["history.jsonl", "Dictation history, behind the Library tab. Exports go to exports/."],
];
