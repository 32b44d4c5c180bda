// Share records and outcomes as the views read them: sizes, audiences, statuses, the readers of
// the engine's share results, and the recipients typed into the share dialog.
import { reSignInText, signInPointer } from "../shared/account";
import { formatDate } from "../shared/dates";

export interface Notice {
    tone: "note" | "warn";
    text: string;
}

export interface ShareRecipient {
    email: string;
    first_seen_at: string | null;
}

export interface ShareRecord {
    id: string;
    kind: string;
    title: string | null;
    bytes: number;
    created_at?: string;
    expires_at: string;
    published_at: string | null;
    revoked_at: string | null;
    visibility: string;
    organization_id: string | null;
    recipients: ShareRecipient[];
}

export type Result = { outcome?: string; [member: string]: unknown };

export const SHARE_EXPIRY_CHOICES = [1, 7, 14, 30, 90] as const;
export const SHARE_RECIPIENT_LIMIT = 50;
export const SHARE_TITLE_MAX = 200;

const note = (text: string): Notice => ({ tone: "note", text });
const warn = (text: string): Notice => ({ tone: "warn", text });
const detailOf = (r: Result) => (typeof r.detail === "string" ? r.detail : "");
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function formatBytes(n: number): string {
    if (n >= 1073741824) return (n / 1073741824).toFixed(1) + " GB";
    if (n >= 1048576) return (n / 1048576).toFixed(1) + " MB";
    return Math.max(1, Math.round(n / 1024)) + " KB";
}

const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

export function isEmailAddress(text: string): boolean {
    return EMAIL.test(text.trim());
}

export function parseRecipients(text: string): string[] {
    const out: string[] = [];
    const seen = new Set<string>();
    for (const raw of text.split(/[\s,;<>()[\]"']+/)) {
        const piece = raw.trim().replace(/[.,;:]+$/, "");
        if (piece === "") continue;
        const key = piece.toLowerCase();
        if (seen.has(key)) continue;
        seen.add(key);
        out.push(piece);
    }
    return out;
}

export function shareStatus(r: ShareRecord, now: Date = new Date()): { label: string; live: boolean } {
    if (r.revoked_at) return { label: "revoked", live: false };
    if (r.published_at === null || r.published_at === undefined) return { label: "never finished", live: false };
    const expires = new Date(r.expires_at).getTime();
    if (!Number.isNaN(expires) && expires <= now.getTime()) return { label: "expired", live: false };
    return { label: "expires " + formatDate(r.expires_at), live: true };
}

export function shareAudienceText(r: ShareRecord): string {
    if (r.visibility === "team") return r.organization_id === null ? "team · that team is gone" : "team";
    if (r.visibility === "invited") {
        const people = r.recipients ?? [];
        const n = people.length;
        const opened = people.filter((p) => p.first_seen_at).length;
        return n + plural(n, " person", " people") + (opened === 0 ? " · not opened yet" : " · " + opened + " opened");
    }
    return "anyone with the link";
}

export interface ShareRead {
    link: { id: string; url: string; detail: string } | null;
    notice: Notice | null;
    orphan: string | null;
}

export function readShareResult(r: Result, tokenSource: string | null, mode: string | null): ShareRead {
    const none = { link: null, notice: null, orphan: null };
    switch (r.outcome) {
        case "ready": {
            const expiresAt = typeof r.expires_at === "string" ? r.expires_at : "";
            let detail =
                "Copy it now — this is the only time it is shown, and it cannot be recovered later. " +
                (expiresAt !== "" ? "The link stops working on " + formatDate(expiresAt) + "." : "The link expires.");
            if (r.visibility === "team") detail += " Only your team can open it.";
            else if (r.visibility === "invited") {
                const n = Number(r.notified ?? 0);
                detail += " " + n + " " + plural(n, "person was", "people were") + " emailed the link.";
            }
            const rewritten = Number(r.rewritten ?? 0);
            if (rewritten > 0)
                detail += " " + rewritten + plural(rewritten, " image", " images") + " travelled with it.";
            const missing = Number(r.missing ?? 0);
            if (missing > 0)
                detail +=
                    " " +
                    missing +
                    " image" +
                    plural(missing, " could", "s could") +
                    " not be uploaded, so the note names " +
                    plural(missing, "it", "them") +
                    " without a picture.";
            return { ...none, link: { id: String(r.id ?? ""), url: String(r.url ?? ""), detail } };
        }
        case "partly_uploaded":
            return {
                ...none,
                notice: warn(
                    "The files uploaded but the link was never created (" +
                        detailOf(r) +
                        "). They count against your share storage until the share expires — take them down now, or leave them and they will expire on their own.",
                ),
                orphan: String(r.id ?? ""),
            };
        case "no_account":
            return {
                ...none,
                notice: note(
                    "Sharing needs an account, because a link has to belong to somebody who can revoke it. " +
                        signInPointer(mode),
                ),
            };
        case "quota_full":
            return {
                ...none,
                notice: warn(detailOf(r) + " Revoking a share deletes its files and frees the room immediately."),
            };
        case "unauthorized":
            return { ...none, notice: warn(reSignInText("share", detailOf(r), tokenSource, "in Settings › Account")) };
        default:
            return { ...none, notice: warn(detailOf(r)) };
    }
}

export interface ShareList {
    shares: ShareRecord[];
    notice: Notice | null;
    storage: string | null;
}

export function readShareList(r: Result): ShareList {
    if (r.outcome === "shares") {
        const shares = Array.isArray(r.shares) ? (r.shares as ShareRecord[]) : [];
        return {
            shares,
            notice: note(
                shares.length === 0
                    ? "Nothing is shared right now. Sharing a note or a screenshot from the list above puts a link here."
                    : "Links are not listed. Each one is shown once, when you make it, and stored only as a fingerprint — so a lost link means revoking and sharing again.",
            ),
            storage:
                formatBytes(Number(r.bytes_used ?? 0)) + " of " + formatBytes(Number(r.bytes_limit ?? 0)) + " used",
        };
    }
    if (r.outcome === "no_account")
        return {
            shares: [],
            notice: note("There is no account on this machine, so nothing has been shared from it."),
            storage: null,
        };
    return { shares: [], notice: warn(detailOf(r)), storage: null };
}

export function readRevokeResult(r: Result): Notice | null {
    switch (r.outcome) {
        case "gone":
            return null;
        case "not_found":
            return note("That share was already gone.");
        case "no_account":
            return note("There is no account on this machine.");
        default:
            return warn(detailOf(r));
    }
}

/**
 * The library's notice after a revoke. Only a share the service no longer knows is "already
 * gone"; a refused or unreachable revoke keeps its reason, since the files are still there.
 */
export function libraryRevokeNotice(r: Result): Notice | null {
    if (r.outcome === "gone") return note("Those files are deleted.");
    return readRevokeResult(r);
}

export function defaultShareTitle(kind: string, preview: string): string {
    if (kind === "video") return "Screen recording";
    if (kind !== "note") return "";
    return (preview.trim().split(/\r?\n/)[0] ?? "").slice(0, 80);
}
