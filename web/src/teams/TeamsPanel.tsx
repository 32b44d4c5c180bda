// The "Team" block of the settings: the team this machine acts as, its people, invitations and
// links, the owner's and admins' controls, and, acting as Personal, invitations and a new team.
import { useEffect, useRef, useState } from "preact/hooks";
import type { EngineCommandTag } from "../bridge";
import { isEmailAddress, type Notice, readRevokeResult, type Result, shareStatus } from "../library/share";
import { ShareFacts } from "../library/SharedLinksPanel";
import { ArmedButton, BusyDots, HintBubble, HintP, useArmed } from "../shared/controls";
import { CORE_TAKE_FAILED, sendCore, useEngineEvents } from "../shared/core";
import { formatDate } from "../shared/dates";
import { isActiveTeamStale, resolveActiveTeam, setActiveTeam, viewActiveTeam } from "../shared/theme";
import {
    checkTeamName,
    memberPowers,
    type Organization,
    type Overview,
    readTeam,
    readTeams,
    readTeamShares,
    roleDescription,
    roleWithArticle,
    sharedByText,
    TEAM_NAME_MAX,
    type TeamDetailView,
    type TeamInvitation,
    type TeamMember,
    type TeamShare,
    teamChangeNotice,
} from "./model";

type Command = { type: EngineCommandTag; [member: string]: unknown };

export function TeamsPanel() {
    const [overview, setOverview] = useState<Overview | null>(null);
    const [detail, setDetail] = useState<{ team: TeamDetailView | null; notice: Notice | null } | null>(null);
    const [shares, setShares] = useState<{ shares: TeamShare[]; notice: Notice | null } | null>(null);
    const [message, setMessage] = useState<Notice | null>(null);
    const [busy, setBusy] = useState(false);
    const [pendingAction, setPendingAction] = useState<string | null>(null);
    const [armed, setArmed] = useArmed<string>();
    const [newName, setNewName] = useState("");
    const [renaming, setRenaming] = useState("");
    const [inviteEmail, setInviteEmail] = useState("");
    const [inviteRole, setInviteRole] = useState("member");
    const resetsActing = useRef(false);
    const keepMessage = useRef(false);
    const active = viewActiveTeam();
    const orgs = overview ? overview.organizations : null;
    const actingId = overview ? resolveActiveTeam(active, orgs) : null;
    const acting = orgs?.find((o) => o.id === actingId) ?? null;
    const stale = isActiveTeamStale(active, orgs);
    const actingRef = useRef<string | null>(null);
    actingRef.current = actingId;

    const stopBusy = () => {
        setBusy(false);
        setPendingAction(null);
    };
    const loadTeam = (id: string) => {
        setBusy(true);
        sendCore({ type: "get_team", id })
            .then(() => sendCore({ type: "get_team_shares", id }))
            .catch(stopBusy);
    };
    const refresh = () => {
        setBusy(true);
        sendCore({ type: "get_teams" }).catch(() => {
            stopBusy();
            setMessage({ tone: "warn", text: CORE_TAKE_FAILED });
        });
    };
    const write = (command: Command, resets = false) => {
        setBusy(true);
        setPendingAction(command.type);
        setMessage(null);
        setArmed(null);
        resetsActing.current = resets;
        sendCore(command).catch(() => {
            stopBusy();
            setMessage({ tone: "warn", text: CORE_TAKE_FAILED });
        });
    };

    useEngineEvents((e) => {
        const result = (e.result ?? {}) as Result;
        switch (e.type) {
            case "teams":
                stopBusy();
                setOverview(readTeams(result));
                break;
            case "team":
                stopBusy();
                setDetail(readTeam(result));
                break;
            case "team_shares":
                stopBusy();
                setShares(readTeamShares(result));
                break;
            case "team_changed": {
                stopBusy();
                setArmed(null);
                const action = String(e.action ?? "");
                setMessage(teamChangeNotice(action, result));
                if (result.outcome !== "ok") break;
                refresh();
                if (action === "create_team" && typeof result.id === "string") {
                    setNewName("");
                    keepMessage.current = true;
                    void setActiveTeam(result.id);
                } else if (resetsActing.current) {
                    keepMessage.current = true;
                    void setActiveTeam(null);
                } else {
                    setInviteEmail("");
                    if (actingRef.current !== null) loadTeam(actingRef.current);
                }
                break;
            }
            case "share_revoked":
                stopBusy();
                setArmed(null);
                setMessage(readRevokeResult(result));
                if (actingRef.current !== null) loadTeam(actingRef.current);
                break;
        }
    });

    useEffect(refresh, []);

    useEffect(() => {
        if (keepMessage.current) keepMessage.current = false;
        else setMessage(null);
        setDetail(null);
        setShares(null);
        setArmed(null);
        setRenaming(acting?.name ?? "");
        if (actingId !== null) loadTeam(actingId);
        // eslint-disable-next-line react-hooks/exhaustive-deps -- whenever the acting team changes
    }, [actingId]);

    const nameRefusal = checkTeamName(newName);
    return (
        <section class="panel teams">
            <h3>
                {acting ? acting.name : "Team"}{" "}
                <HintBubble label="Team">
                    <HintP>
                        Members prove who they are with a code sent to their address, so nobody needs the link passed on
                        to them.
                    </HintP>
                </HintBubble>
            </h3>
            <p class="note">A team is a group you can share a link with, so that only its members can open it.</p>
            {message && <p class={message.tone}>{message.text}</p>}
            {overview === null ? (
                <p class="note">
                    {busy ? "Asking the service…" : "Asking the core…"} <BusyDots />
                </p>
            ) : !overview.signedIn ? (
                overview.notice && <p class={overview.notice.tone}>{overview.notice.text}</p>
            ) : (
                <>
                    <p class="note team-acting">
                        {"You are acting as " +
                            (acting ? acting.name : "Personal") +
                            ". Switch in the account menu at the top right."}
                    </p>
                    {acting && (
                        <p class="note">
                            {acting.members +
                                (acting.members === 1 ? " person" : " people") +
                                " · you are " +
                                roleWithArticle(acting.role)}
                        </p>
                    )}
                    {stale && (
                        <p class="note">
                            The team this machine was acting as is not in your list any more — you have left it, or it
                            was deleted — so you are acting as Personal.
                        </p>
                    )}
                    {overview.notice && <p class={overview.notice.tone}>{overview.notice.text}</p>}
                    {acting ? (
                        <TeamDetail
                            acting={acting}
                            detail={detail}
                            shares={shares}
                            busy={busy}
                            armed={armed}
                            setArmed={setArmed}
                            write={write}
                            renaming={renaming}
                            setRenaming={setRenaming}
                            inviteEmail={inviteEmail}
                            setInviteEmail={setInviteEmail}
                            inviteRole={inviteRole}
                            setInviteRole={setInviteRole}
                        />
                    ) : (
                        <>
                            <p class="note">
                                Your own account. Invitations waiting for you are here, and this is where a team starts.
                            </p>
                            {overview.invitations.length > 0 && (
                                <ul class="team-list">
                                    {overview.invitations.map((inv) => (
                                        <TeamInvitationRow key={inv.id} inv={inv} busy={busy} write={write} />
                                    ))}
                                </ul>
                            )}
                            <label for="team-name">Make a team</label>
                            <input
                                id="team-name"
                                maxLength={TEAM_NAME_MAX}
                                placeholder="What it is called"
                                value={newName}
                                onInput={(e) => setNewName((e.target as HTMLInputElement).value)}
                            />
                            {newName.trim() !== "" && nameRefusal !== null && <p class="warn">{nameRefusal}</p>}
                            <div class="row">
                                <button
                                    class="primary"
                                    disabled={busy || nameRefusal !== null}
                                    onClick={() => write({ type: "create_team", name: newName.trim() })}
                                >
                                    {pendingAction === "create_team" ? (
                                        <>
                                            Creating… <BusyDots />
                                        </>
                                    ) : (
                                        "Create it"
                                    )}
                                </button>
                                <span class="note">You become its owner. Nobody is in it until you invite them.</span>
                            </div>
                        </>
                    )}
                    <div class="row">
                        <button disabled={busy} onClick={refresh}>
                            Refresh
                        </button>
                    </div>
                </>
            )}
        </section>
    );
}

function TeamInvitationRow({ inv, busy, write }: { inv: TeamInvitation; busy: boolean; write: (c: Command) => void }) {
    return (
        <li class="team-row team-invitation">
            <p class="note">
                {inv.organization.name +
                    " invited you to join as " +
                    roleWithArticle(inv.role) +
                    ". The invitation expires on " +
                    formatDate(inv.expires_at) +
                    "."}
            </p>
            <div class="row">
                <button
                    class="primary"
                    disabled={busy}
                    onClick={() => write({ type: "accept_team_invitation", invite_id: inv.id })}
                >
                    {"Join " + inv.organization.name}
                </button>
                <button disabled={busy} onClick={() => write({ type: "decline_team_invitation", invite_id: inv.id })}>
                    Decline
                </button>
            </div>
        </li>
    );
}

interface DetailProps {
    acting: Organization;
    detail: { team: TeamDetailView | null; notice: Notice | null } | null;
    shares: { shares: TeamShare[]; notice: Notice | null } | null;
    busy: boolean;
    armed: string | null;
    setArmed: (k: string | null) => void;
    write: (c: Command, resets?: boolean) => void;
    renaming: string;
    setRenaming: (t: string) => void;
    inviteEmail: string;
    setInviteEmail: (t: string) => void;
    inviteRole: string;
    setInviteRole: (t: string) => void;
}

function TeamDetail(p: DetailProps) {
    const { detail, busy, armed, setArmed, write } = p;
    if (detail === null)
        return (
            <p class="note">
                Reading the team… <BusyDots />
            </p>
        );
    const team = detail.team;
    if (team === null) return detail.notice ? <p class={detail.notice.tone}>{detail.notice.text}</p> : null;
    const manager = team.role === "owner" || team.role === "admin";
    const me = team.members.find((m) => m.mine);
    const renameRefusal = checkTeamName(p.renaming);
    return (
        <div class="team-detail">
            <h3 class="team-heading">People</h3>
            <ul class="team-list">
                {team.members.map((m) => (
                    <TeamMemberRow key={m.account_id} team={team} member={m} {...p} />
                ))}
            </ul>
            {team.role === "owner" && (
                <p class="note">
                    You own this team, so you cannot leave it. Make somebody else the owner first — that hands the team
                    over and makes you an admin — or delete the team.
                </p>
            )}
            {!me && team.role !== "owner" && (
                <p class="note">Leaving is not offered here: the service did not say which of these people is you.</p>
            )}
            {manager && (
                <>
                    <h3 class="team-heading">
                        Invite somebody{" "}
                        <HintBubble label="Invite somebody">
                            <HintP>
                                The link stands for fourteen days. They do not need a Zorvik account yet — joining makes
                                one.
                            </HintP>
                        </HintBubble>
                    </h3>
                    <label for={"team-invite-" + team.id}>Their email address</label>
                    <input
                        id={"team-invite-" + team.id}
                        type="email"
                        autocomplete="off"
                        placeholder="name@example.com"
                        value={p.inviteEmail}
                        onInput={(e) => p.setInviteEmail((e.target as HTMLInputElement).value)}
                    />
                    <label for={"team-invite-role-" + team.id}>As</label>
                    <select
                        id={"team-invite-role-" + team.id}
                        value={p.inviteRole}
                        onChange={(e) => p.setInviteRole((e.target as HTMLSelectElement).value)}
                    >
                        <option value="member">member</option>
                        <option value="admin">admin</option>
                    </select>
                    <p class="note">{roleDescription(p.inviteRole)}</p>
                    <div class="row">
                        <button
                            disabled={busy || !isEmailAddress(p.inviteEmail)}
                            onClick={() =>
                                write({
                                    type: "invite_to_team",
                                    id: team.id,
                                    email: p.inviteEmail.trim(),
                                    role: p.inviteRole,
                                })
                            }
                        >
                            Send the invitation
                        </button>
                        <span class="note">They get an email with a link to join.</span>
                    </div>
                    {team.invites.length > 0 && (
                        <>
                            <h3 class="team-heading">Invited, not joined yet</h3>
                            <ul class="team-list">
                                {team.invites.map((inv) => (
                                    <li key={inv.id} class="team-row team-row-flat">
                                        <span class="note">
                                            {inv.email +
                                                " — invited as " +
                                                roleWithArticle(inv.role) +
                                                ", expires " +
                                                formatDate(inv.expires_at)}
                                        </span>
                                        <ArmedButton
                                            id={"withdraw:" + inv.id}
                                            armed={armed}
                                            busy={busy}
                                            label="Withdraw"
                                            confirm="Yes, withdraw it"
                                            warning={
                                                "The link in the email to " +
                                                inv.email +
                                                " stops working. You can invite them again afterwards."
                                            }
                                            onArm={setArmed}
                                            onDo={() =>
                                                write({ type: "withdraw_team_invite", id: team.id, invite_id: inv.id })
                                            }
                                        />
                                    </li>
                                ))}
                            </ul>
                        </>
                    )}
                </>
            )}
            <h3 class="team-heading">Shared with this team</h3>
            {p.shares === null ? (
                <p class="note">Reading the team's links…</p>
            ) : (
                <>
                    {p.shares.notice && <p class={p.shares.notice.tone}>{p.shares.notice.text}</p>}
                    {p.shares.shares.length > 0 && (
                        <ul class="share-list">
                            {p.shares.shares.map((s) => (
                                <TeamShareRow key={s.id} share={s} {...p} />
                            ))}
                        </ul>
                    )}
                </>
            )}
            {manager && (
                <>
                    <h3 class="team-heading">This team</h3>
                    <label for={"team-rename-" + team.id}>Its name</label>
                    <input
                        id={"team-rename-" + team.id}
                        maxLength={TEAM_NAME_MAX}
                        value={p.renaming}
                        onInput={(e) => p.setRenaming((e.target as HTMLInputElement).value)}
                    />
                    <div class="row">
                        <button
                            disabled={busy || renameRefusal !== null || p.renaming.trim() === team.name}
                            onClick={() => write({ type: "rename_team", id: team.id, name: p.renaming.trim() })}
                        >
                            Rename it
                        </button>
                    </div>
                </>
            )}
            {team.role === "owner" && (
                <div class="row">
                    <ArmedButton
                        id={"delete:" + team.id}
                        armed={armed}
                        busy={busy}
                        label={"Delete " + team.name}
                        confirm="Yes, delete this team"
                        warning={
                            "Deleting " +
                            team.name +
                            " removes everybody from it and closes every link shared into it — those links stop working for the whole team. The files are not deleted, but nobody can reach them. There is no undo."
                        }
                        onArm={setArmed}
                        onDo={() => write({ type: "delete_team", id: team.id }, true)}
                    />
                </div>
            )}
        </div>
    );
}

function TeamMemberRow(p: DetailProps & { team: TeamDetailView; member: TeamMember }) {
    const { team, member, busy, armed, setArmed, write } = p;
    const powers = memberPowers(team.role, member, member.mine);
    const handOver = armed === "owner:" + member.account_id;
    return (
        <li class="team-row team-row-flat">
            <span class="team-member">{member.email}</span>
            {member.mine && <span class="note team-you"> (you)</span>}
            <span class="note team-role">{member.role}</span>
            {powers.roles.length > 0 && (
                <select
                    aria-label={"What " + member.email + " may do"}
                    value={member.role}
                    disabled={busy}
                    onChange={(e) => {
                        const sel = e.target as HTMLSelectElement;
                        const role = sel.value;
                        sel.value = member.role;
                        if (role === "owner") setArmed("owner:" + member.account_id);
                        else if (role !== member.role)
                            write({ type: "set_team_role", id: team.id, account_id: member.account_id, role });
                    }}
                >
                    {powers.roles.map((r) => (
                        <option key={r} value={r}>
                            {r}
                        </option>
                    ))}
                </select>
            )}
            {handOver && (
                <div class="row">
                    <button
                        class="primary"
                        disabled={busy}
                        onClick={() =>
                            write({ type: "set_team_role", id: team.id, account_id: member.account_id, role: "owner" })
                        }
                    >
                        {"Yes, hand " + team.name + " over"}
                    </button>
                    <button disabled={busy} onClick={() => setArmed(null)}>
                        Keep it
                    </button>
                    <span class="note">
                        {member.email + " becomes the owner and you become an admin. Only they can give it back."}
                    </span>
                </div>
            )}
            {powers.canRemove && (
                <ArmedButton
                    id={"remove:" + member.account_id}
                    armed={armed}
                    busy={busy}
                    label="Remove"
                    confirm="Yes, remove them"
                    warning={
                        member.email +
                        " can no longer open anything shared with this team. Links they shared into it keep working for everybody else."
                    }
                    onArm={setArmed}
                    onDo={() => write({ type: "remove_team_member", id: team.id, account_id: member.account_id })}
                />
            )}
            {powers.canLeave && (
                <ArmedButton
                    id={"leave:" + team.id}
                    armed={armed}
                    busy={busy}
                    label="Leave"
                    confirm="Yes, leave this team"
                    warning={
                        "Leaving " +
                        team.name +
                        " means you can no longer open what is shared with it, including links you shared yourself. You would have to be invited again."
                    }
                    onArm={setArmed}
                    onDo={() => write({ type: "remove_team_member", id: team.id, account_id: member.account_id }, true)}
                />
            )}
        </li>
    );
}

function TeamShareRow(p: DetailProps & { share: TeamShare }) {
    const { share, busy, armed, setArmed, write } = p;
    return (
        <li class="share-row">
            <ShareFacts share={share} sharedBy={sharedByText(share)} />
            {shareStatus(share).live && share.can_revoke && (
                <div class="row share-row-actions">
                    <ArmedButton
                        id={"revoke:" + share.id}
                        armed={armed}
                        busy={busy}
                        label="Revoke"
                        confirm="Yes, delete the files"
                        warning="The link stops working for everyone in the team. There is no undo — the files are deleted, not recycled."
                        onArm={setArmed}
                        onDo={() => write({ type: "revoke_share", id: share.id })}
                    />
                </div>
            )}
        </li>
    );
}
