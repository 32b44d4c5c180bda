// The team views' readers of the engine's team results, and the rules of who may do what.
import type { Notice, Result, ShareRecord } from "../library/share";

export interface Organization {
    id: string;
    name: string;
    role: string;
    members: number;
}

export interface TeamInvitation {
    id: string;
    organization: { id: string; name: string };
    role: string;
    expires_at: string;
}

export interface TeamMember {
    account_id: string;
    email: string;
    role: string;
    mine: boolean;
}

export interface TeamInvite {
    id: string;
    email: string;
    role: string;
    expires_at: string;
}

export interface TeamDetailView {
    id: string;
    name: string;
    role: string;
    members: TeamMember[];
    invites: TeamInvite[];
}

export interface TeamShare extends ShareRecord {
    shared_by: string;
    mine: boolean;
    can_revoke: boolean;
}

export const TEAM_NAME_MAX = 80;

const note = (text: string): Notice => ({ tone: "note", text });
const warn = (text: string): Notice => ({ tone: "warn", text });
const detailOf = (r: Result) => (typeof r.detail === "string" ? r.detail : "");
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export interface Overview {
    organizations: Organization[];
    invitations: TeamInvitation[];
    notice: Notice | null;
    signedIn: boolean;
}

export function readTeams(r: Result): Overview {
    if (r.outcome === "ready") {
        const organizations = list<Organization>(r.organizations);
        const invitations = list<TeamInvitation>(r.invitations);
        return {
            organizations,
            invitations,
            signedIn: true,
            notice:
                organizations.length === 0 && invitations.length === 0
                    ? note(
                          "You are not in a team. A team is a group you can share a link with, so that only its members can open it.",
                      )
                    : null,
        };
    }
    if (r.outcome === "no_account")
        return {
            organizations: [],
            invitations: [],
            signedIn: false,
            notice: note(
                "Teams need an account, because a team is a thing on the service rather than on this machine. The sign-in is in Settings › Account, above.",
            ),
        };
    return { organizations: [], invitations: [], signedIn: true, notice: warn(detailOf(r)) };
}

export function readTeam(r: Result): { team: TeamDetailView | null; notice: Notice | null } {
    switch (r.outcome) {
        case "ready":
            return {
                team: {
                    id: String(r.id),
                    name: String(r.name ?? ""),
                    role: String(r.role ?? ""),
                    members: list<TeamMember>(r.members),
                    invites: list<TeamInvite>(r.invites),
                },
                notice: null,
            };
        case "not_found":
            return {
                team: null,
                notice: note(
                    "That team is not there any more, or you are no longer in it. Refresh the list to see where you stand.",
                ),
            };
        case "no_account":
            return { team: null, notice: note("There is no account on this machine.") };
        default:
            return { team: null, notice: warn(detailOf(r)) };
    }
}

export function readTeamShares(r: Result): { shares: TeamShare[]; notice: Notice | null } {
    switch (r.outcome) {
        case "ready": {
            const shares = list<TeamShare>(r.shares);
            return {
                shares,
                notice:
                    shares.length === 0
                        ? note(
                              "Nothing has been shared with this team yet. Choose My team when you share a note, a screenshot or a recording from the History tab.",
                          )
                        : null,
            };
        }
        case "not_found":
            return { shares: [], notice: note("That team is not there any more.") };
        case "no_account":
            return { shares: [], notice: note("There is no account on this machine.") };
        default:
            return { shares: [], notice: warn(detailOf(r)) };
    }
}

export function teamChangeNotice(action: string, r: Result): Notice | null {
    switch (r.outcome) {
        case "ok":
            if (action === "delete_team")
                return note(
                    "The team is deleted, and every link shared into it stops working for the team — only whoever made each one can still open it.",
                );
            if (action === "decline_team_invitation") return note("The invitation is declined.");
            if (action === "remove_team_member")
                return note("Done. Anything they shared with the team stays shared with it.");
            return null;
        case "not_found":
            return note("That was already gone — somebody else may have got there first.");
        case "forbidden":
            return warn(
                detailOf(r) + " Refresh the panel — your role in this team may have changed since it was drawn.",
            );
        case "no_account":
            return warn(
                "That needs an account, and there is none on this machine. Sign in on the Account panel above, then try again.",
            );
        default:
            return warn(detailOf(r));
    }
}

export function checkTeamName(text: string): string | null {
    const t = text.trim();
    if (t.length < 2) return "A team's name needs at least two characters.";
    if (t.length > TEAM_NAME_MAX) return "A team's name can be at most eighty characters.";
    return null;
}

export function roleWithArticle(role: string): string {
    if (role === "admin") return "an admin";
    if (role === "owner") return "an owner";
    return "a " + role;
}

export function roleDescription(role: string): string {
    if (role === "owner")
        return "Can do everything, including renaming and deleting the team. There is exactly one owner.";
    if (role === "admin") return "Can invite and remove members, and can revoke any link shared into the team.";
    return "Can share into the team and open what is shared with it, and can revoke their own links.";
}

export function memberPowers(
    myRole: string,
    member: TeamMember,
    isMe: boolean,
): { roles: string[]; canRemove: boolean; canLeave: boolean } {
    if (isMe) return { roles: [], canRemove: false, canLeave: myRole !== "owner" };
    if (myRole === "owner")
        return { roles: ["owner", "admin", "member"], canRemove: member.role !== "owner", canLeave: false };
    if (myRole === "admin" && member.role !== "owner")
        return { roles: ["admin", "member"], canRemove: member.role === "member", canLeave: false };
    return { roles: [], canRemove: false, canLeave: false };
}

export function sharedByText(s: TeamShare): string {
    return s.mine ? "shared by you" : "shared by " + s.shared_by;
}
