// The coding assistant's plan usage: meters with their reset times, extra-usage credits.
import { invoke } from "../bridge";
import { Glyph } from "../shared/glyph";
import { usePopupPayload } from "../shared/core";
import {
    formatCurrency,
    resetText,
    toMinorUnits,
    updatedText,
    USAGE_NEAR_PERCENT,
    type UsageMeter,
    type UsagePayload,
} from "./usage";

function Meter({ meter, now }: { meter: UsageMeter; now: number }) {
    const fill = Math.min(100, Math.max(0, meter.percent));
    const resets = resetText(meter.resets_at, now);
    return (
        <li class="usage-row">
            <div class="usage-line">
                <span class="usage-label">{meter.label}</span>
                <span class="usage-percent">{Math.round(meter.percent) + "%"}</span>
            </div>
            <div class="usage-bar">
                <div
                    class="usage-fill"
                    style={{ width: fill + "%" }}
                    data-near={meter.percent >= USAGE_NEAR_PERCENT ? "true" : undefined}
                />
            </div>
            {resets && <div class="usage-resets">{resets}</div>}
        </li>
    );
}

function Body({ p, now }: { p: UsagePayload; now: number }) {
    if (p.status === "failed") return <p class="usage-failed">{p.error || "usage is unavailable right now."}</p>;
    if (p.status === "loading")
        return (
            <>
                <div class="usage-bar">
                    <div class="usage-fill usage-fill-waiting" />
                </div>
                <p class="usage-waiting">fetching usage…</p>
            </>
        );
    if (p.meters.length === 0) return <p class="usage-empty">No usage windows were reported for this account.</p>;
    return (
        <ul class="usage-meters">
            {p.meters.map((m, i) => (
                <Meter key={i} meter={m} now={now} />
            ))}
        </ul>
    );
}

export function UsagePopup() {
    const p = usePopupPayload<UsagePayload>("usage_current", "usage://payload", "usage");
    if (!p) return null;
    const now = Date.now();
    const c = p.credits;
    return (
        <main class="usage">
            <header class="usage-top">
                <h1>Claude usage</h1>
                <button
                    class="usage-close"
                    title="Dismiss — Esc"
                    aria-label="Dismiss"
                    onClick={() => invoke("usage_dismiss").catch(() => {})}
                >
                    <Glyph text="✕" />
                </button>
            </header>
            {p.email && (
                <div class="usage-email" title={p.email}>
                    {p.email}
                </div>
            )}
            <Body p={p} now={now} />
            {p.status === "ready" && c && (
                <p class="usage-credits">
                    {formatCurrency(toMinorUnits(c.used), c.currency) +
                        " of " +
                        formatCurrency(toMinorUnits(c.limit), c.currency) +
                        " extra usage used"}
                </p>
            )}
            {p.status === "ready" && p.fetched_at !== null && (
                <footer class="usage-foot" data-stale={p.stale ? "true" : undefined}>
                    {updatedText(p.fetched_at, now)}
                </footer>
            )}
        </main>
    );
}
