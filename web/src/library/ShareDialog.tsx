// The dialog that decides who can open a shared item, for how long, and under which heading.
import { useEffect, useRef, useState } from "preact/hooks";
import { sendCoreQuietly } from "../shared/core";
import { isActiveTeamStale, resolveActiveTeam } from "../shared/theme";
import {
    defaultShareTitle,
    isEmailAddress,
    parseRecipients,
    SHARE_EXPIRY_CHOICES,
    SHARE_RECIPIENT_LIMIT,
    SHARE_TITLE_MAX,
} from "./share";

export interface PendingShare {
    kind: string;
    path: string;
    preview: string;
}

export interface Team {
    id: string;
    name: string;
    role?: string;
    members?: number;
}

export interface ShareAnswer {
    title: string | null;
    days: number;
    visibility: "link" | "team" | "invited";
    organization_id: string | null;
    recipients: string[];
}

export function shareExplanation(
    kind: string,
    preview: string,
    visibility: string,
    teamName: string | null,
    validCount: number,
): string {
    const what =
        kind === "video"
            ? "The recording (" + preview + ") is uploaded"
            : kind === "note"
              ? "The note's text and any screenshots in it are uploaded"
              : "The screenshot is uploaded";
    const who =
        visibility === "team"
            ? "only people signed in to " +
              (teamName === null ? "your team" : "the " + teamName + " team") +
              " can open it; they prove who they are with a code sent to their address"
            : visibility === "invited"
              ? (validCount === 0 ? "only the people you name below" : "only these " + validCount + " people") +
                " can open it, each proving their address with a code. Each gets an email with the link when it is made"
              : "anyone with the link can " +
                (kind === "note" ? "read them" : kind === "video" ? "watch it" : "see it") +
                " without an account or a password";
    const tail =
        kind === "video"
            ? " Your file stays on this machine. A large recording takes a few minutes to upload; the button shows how far it has got."
            : kind === "note"
              ? " Your file stays on this machine, and the local paths in it are removed on the way out."
              : " Your file stays on this machine.";
    return what + ", and " + who + "." + tail;
}

export function ShareDialog(props: {
    pending: PendingShare;
    teams: Team[] | null;
    activeTeam: string | null;
    busy: boolean;
    cancel: () => void;
    share: (a: ShareAnswer) => void;
}) {
    const { pending, teams, activeTeam, busy } = props;
    const [title, setTitle] = useState(() => defaultShareTitle(pending.kind, pending.preview));
    const [days, setDays] = useState(14);
    const [visibility, setVisibility] = useState<ShareAnswer["visibility"]>("link");
    const [teamId, setTeamId] = useState<string | null>(null);
    const [recipients, setRecipients] = useState<string[]>([]);
    const [typing, setTyping] = useState("");
    const [overflow, setOverflow] = useState(false);
    const defaulted = useRef(false);

    useEffect(() => {
        sendCoreQuietly({ type: "get_teams" });
    }, []);

    useEffect(() => {
        if (defaulted.current || teams === null) return;
        defaulted.current = true;
        if (isActiveTeamStale(activeTeam, teams)) return;
        const id = resolveActiveTeam(activeTeam, teams);
        if (id !== null) {
            setTeamId(id);
            setVisibility("team");
        } else if (teams.length > 0) setTeamId(teams[0].id);
    }, [teams, activeTeam]);

    const add = (text: string) => {
        const pieces = parseRecipients(text);
        setTyping("");
        if (pieces.length === 0) return;
        setRecipients((list) => {
            const next = [...list];
            for (const p of pieces) {
                if (next.some((x) => x.toLowerCase() === p.toLowerCase())) continue;
                if (next.length >= SHARE_RECIPIENT_LIMIT) {
                    setOverflow(true);
                    break;
                }
                next.push(p);
            }
            return next;
        });
    };
    const onInput = (value: string) => {
        if (!/[\s,;]/.test(value)) return setTyping(value);
        if (/[\s,;]$/.test(value)) return add(value);
        const pieces = value.split(/[\s,;]+/);
        const last = pieces.pop() ?? "";
        add(pieces.join(" "));
        setTyping(last);
    };
    const onKey = (e: KeyboardEvent) => {
        if (["Enter", ",", ";", " "].includes(e.key)) {
            e.preventDefault();
            add(typing);
        } else if (e.key === "Backspace" && typing === "" && recipients.length > 0) {
            setRecipients(recipients.slice(0, -1));
            setOverflow(false);
        }
    };

    const bad = recipients.filter((r) => !isEmailAddress(r));
    const good = recipients.filter((r) => isEmailAddress(r));
    const chosenTeam = teams?.find((t) => t.id === teamId) ?? null;
    const canShare =
        visibility === "link" ||
        (visibility === "team" && chosenTeam !== null) ||
        (visibility === "invited" && good.length > 0 && bad.length === 0);
    const pick = (v: ShareAnswer["visibility"]) => {
        setVisibility(v);
        if (v === "team" && teamId === null && teams?.length === 1) setTeamId(teams[0].id);
    };
    const submit = () =>
        props.share({
            title: title.trim() === "" ? null : title.trim(),
            days,
            visibility,
            organization_id: visibility === "team" ? teamId : null,
            recipients: visibility === "invited" ? good : [],
        });
    const heading =
        pending.kind === "video"
            ? "Share this recording as a link"
            : pending.kind === "note"
              ? "Share this note as a link"
              : "Share this screenshot as a link";
    const teamNote =
        teams === null
            ? "Looking up your teams…"
            : teams.length === 0
              ? "You're not in a team yet. Create one in Settings › Team."
              : teams.length === 1
                ? "Only members of " + teams[0].name + " can open it, each proving their address with a code."
                : "Only members of the team you pick can open it, each proving their address with a code.";

    return (
        <div class="history-share-dialog" role="dialog" aria-label={heading}>
            <h3>{heading}</h3>
            <p class="note">
                {shareExplanation(
                    pending.kind,
                    pending.preview,
                    visibility,
                    visibility === "team" && chosenTeam ? chosenTeam.name : null,
                    good.length,
                )}
            </p>
            <fieldset class="choices share-audience">
                <legend>Who can open it</legend>
                <label class="choice">
                    <input
                        type="radio"
                        name="share-audience"
                        checked={visibility === "link"}
                        onChange={() => pick("link")}
                    />
                    <b>Anyone with the link</b>
                    <span class="note">No account and no code. Whoever you send it to can pass it on.</span>
                </label>
                <label class="choice">
                    <input
                        type="radio"
                        name="share-audience"
                        checked={visibility === "team"}
                        disabled={teams === null || teams.length === 0}
                        onChange={() => pick("team")}
                    />
                    <b>My team</b>
                    <span class="note">{teamNote}</span>
                </label>
                {teams !== null && teams.length > 1 && (
                    <label class="share-team">
                        Which team
                        <select
                            disabled={visibility !== "team"}
                            value={teamId ?? ""}
                            onChange={(e) => setTeamId((e.target as HTMLSelectElement).value)}
                        >
                            {teamId === null && (
                                <option value="" disabled>
                                    Choose a team
                                </option>
                            )}
                            {teams.map((t) => (
                                <option key={t.id} value={t.id}>
                                    {t.name}
                                </option>
                            ))}
                        </select>
                    </label>
                )}
                <label class="choice">
                    <input
                        type="radio"
                        name="share-audience"
                        checked={visibility === "invited"}
                        onChange={() => pick("invited")}
                    />
                    <b>Specific people</b>
                    <span class="note">
                        Only the addresses you name, each proving theirs with a code. They are emailed the link when it
                        is made, and the list cannot be added to afterwards.
                    </span>
                </label>
            </fieldset>
            {visibility === "invited" && (
                <div class="share-recipients">
                    <label for="share-recipient">Their email addresses</label>
                    <ul class="share-chips">
                        {recipients.map((r) => (
                            <li key={r} class={isEmailAddress(r) ? "share-chip" : "share-chip share-chip-bad"}>
                                {r}
                                <button
                                    aria-label={"Remove " + r}
                                    onClick={() => {
                                        setRecipients(recipients.filter((x) => x !== r));
                                        setOverflow(false);
                                    }}
                                >
                                    ×
                                </button>
                            </li>
                        ))}
                    </ul>
                    <input
                        id="share-recipient"
                        autocomplete="off"
                        placeholder="name@example.com"
                        value={typing}
                        onInput={(e) => onInput((e.target as HTMLInputElement).value)}
                        onKeyDown={onKey}
                        onBlur={() => add(typing)}
                    />
                    <p class="note">
                        {"One per line, or separated by commas — pasting a list works. Enter adds the one you are typing. Up to " +
                            SHARE_RECIPIENT_LIMIT +
                            "."}
                    </p>
                    {bad.length === 1 && (
                        <p class="warn">
                            {bad[0] + " is not an email address. Remove it or correct it before sharing."}
                        </p>
                    )}
                    {bad.length > 1 && (
                        <p class="warn">
                            {bad.length + " of these are not email addresses. Remove or correct them before sharing."}
                        </p>
                    )}
                    {overflow && (
                        <p class="warn">
                            {"One share can name at most " +
                                SHARE_RECIPIENT_LIMIT +
                                " people, so the rest were not added. Share with a team instead if the group is bigger than that."}
                        </p>
                    )}
                </div>
            )}
            <label for="share-title">What the recipient sees at the top</label>
            <input
                id="share-title"
                maxLength={SHARE_TITLE_MAX}
                placeholder="No heading"
                value={title}
                onInput={(e) => setTitle((e.target as HTMLInputElement).value)}
            />
            <label for="share-days">The link stops working after</label>
            <select
                id="share-days"
                value={String(days)}
                onChange={(e) => setDays(Number((e.target as HTMLSelectElement).value))}
            >
                {SHARE_EXPIRY_CHOICES.map((d) => (
                    <option key={d} value={String(d)}>
                        {d === 1 ? "1 day" : d + " days"}
                    </option>
                ))}
            </select>
            <div class="row">
                <button class="primary" disabled={busy || !canShare} onClick={submit}>
                    {busy ? "Sharing…" : "Upload and make a link"}
                </button>
                <button disabled={busy} onClick={props.cancel}>
                    Cancel
                </button>
            </div>
        </div>
    );
}
