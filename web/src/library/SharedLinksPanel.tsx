// Every link this machine's account has made, what each costs and who can open it, with a
// two-step revoke that deletes the uploaded files.
import { useEffect, useState } from "preact/hooks";
import { BusyDots, useArmed } from "../shared/controls";
import { CORE_TAKE_FAILED, sendCore, useEngineEvents } from "../shared/core";
import {
    formatBytes,
    type Notice,
    readRevokeResult,
    readShareList,
    type Result,
    shareAudienceText,
    type ShareList,
    type ShareRecord,
    shareStatus,
} from "./share";

/** One line of what a share is, its size, who can open it and whether it still works. */
export function ShareFacts({ share, sharedBy }: { share: ShareRecord; sharedBy?: string }) {
    const status = shareStatus(share);
    return (
        <div class="share-row-facts">
            <span class="share-row-kind">{share.kind}</span>
            {share.title && <span class="share-row-title">{share.title}</span>}
            <span class="note">{formatBytes(share.bytes)}</span>
            {sharedBy !== undefined && <span class="note">{sharedBy}</span>}
            <span class="note">{shareAudienceText(share)}</span>
            <span class={status.live ? "note" : "warn share-row-state"}>{status.label}</span>
        </div>
    );
}

export function SharedLinkRow(props: {
    share: ShareRecord;
    armed: boolean;
    busy: boolean;
    arm: () => void;
    disarm: () => void;
    revoke: () => void;
}) {
    const { share, armed, busy } = props;
    const live = shareStatus(share).live;
    return (
        <li class="share-row">
            <ShareFacts share={share} />
            {live && (
                <div class="row share-row-actions">
                    {armed ? (
                        <>
                            <button class="primary" disabled={busy} onClick={props.revoke}>
                                Yes, delete the files
                            </button>
                            <button disabled={busy} onClick={props.disarm}>
                                Keep it
                            </button>
                            <span class="note">
                                The link stops working for everyone you sent it to. There is no undo — the files are
                                deleted, not recycled.
                            </span>
                        </>
                    ) : (
                        <button disabled={busy} onClick={props.arm}>
                            Revoke
                        </button>
                    )}
                </div>
            )}
        </li>
    );
}

export function SharedLinksPanel() {
    const [list, setList] = useState<ShareList | null>(null);
    const [notice, setNotice] = useState<Notice | null>(null);
    const [armed, setArmed] = useArmed<string>();
    const [busy, setBusy] = useState(false);

    const refresh = () => {
        setBusy(true);
        sendCore({ type: "get_shares" }).catch(() => {
            setBusy(false);
            setNotice({ tone: "warn", text: CORE_TAKE_FAILED });
        });
    };
    useEffect(refresh, []);

    useEngineEvents((e) => {
        const result = (e.result ?? {}) as Result;
        if (e.type === "shares") {
            setBusy(false);
            setList(readShareList(result));
        } else if (e.type === "share_revoked") {
            setBusy(false);
            setArmed(null);
            setNotice(readRevokeResult(result));
            refresh();
        } else if (e.type === "shared" && result.outcome === "ready") refresh();
    });

    const revoke = (id: string) => {
        setBusy(true);
        setNotice(null);
        sendCore({ type: "revoke_share", id }).catch(() => {
            setBusy(false);
            setNotice({ tone: "warn", text: CORE_TAKE_FAILED });
        });
    };

    return (
        <section class="history-shares">
            <h2>Shared links</h2>
            <p class="note">
                Links you have made from a note, a screenshot or a recording, whoever they were shared with. Every one
                expires on its own; revoking deletes the files immediately and the link stops working for anybody you
                sent it to. A link shared with a team is also listed on Settings › Team, where the rest of the team can
                see it.
            </p>
            {list === null ? (
                <p class="note">
                    {busy ? "Asking the service…" : "Asking the core…"} <BusyDots />
                </p>
            ) : (
                <>
                    {list.notice && <p class={list.notice.tone}>{list.notice.text}</p>}
                    {list.storage && <p class="note">{list.storage}</p>}
                    {list.shares.length > 0 && (
                        <ul class="share-list">
                            {list.shares.map((s) => (
                                <SharedLinkRow
                                    key={s.id}
                                    share={s}
                                    armed={armed === s.id}
                                    busy={busy}
                                    arm={() => setArmed(s.id)}
                                    disarm={() => setArmed(null)}
                                    revoke={() => revoke(s.id)}
                                />
                            ))}
                        </ul>
                    )}
                </>
            )}
            {notice && <p class={notice.tone}>{notice.text}</p>}
            <div class="row">
                <button disabled={busy} onClick={refresh}>
                    Refresh
                </button>
            </div>
        </section>
    );
}
