// A notice about background work that failed: a title, the message, and a way to dismiss it.
import { invoke } from "../bridge";
import { usePopupPayload } from "../shared/core";

export function NoticePopup() {
    const n = usePopupPayload<{ title: string; body: string }>("notice_current", "notice://payload", "notice");
    if (!n) return null;
    return (
        <main class="notice" role="alert">
            <span class="notice-mark" aria-hidden="true">
                !
            </span>
            {/* Focusable: a long message scrolls, and the keys must be able to scroll it too. */}
            <div class="notice-text" tabIndex={0}>
                <h1>{n.title}</h1>
                <p title={n.body}>{n.body}</p>
            </div>
            <button
                class="notice-dismiss"
                title="Dismiss — Esc"
                onClick={() => invoke("notice_dismiss").catch(() => {})}
            >
                Dismiss
            </button>
        </main>
    );
}
