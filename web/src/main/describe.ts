// One line of text per feed entry.
import { chordsInText } from "../shared/core";
import type { EngineEvent } from "../shared/engine";

const str = (v: unknown): string => (v === undefined || v === null ? "" : String(v));
const set = (v: unknown): boolean => v !== undefined && v !== null && v !== "";
const oneDecimal = (v: unknown): string => (typeof v === "number" ? v.toFixed(1) : str(v));

function describeUsage(e: EngineEvent): string {
    let prefix = "claude usage";
    if (set(e.email)) prefix += " for " + str(e.email);
    if (e.status === "loading") return prefix + " · reading…";
    if (e.status === "failed") return prefix + " · " + (set(e.error) ? str(e.error) : "unavailable");
    const meters = Array.isArray(e.meters) ? (e.meters as { label?: unknown; percent?: unknown }[]) : [];
    const text =
        meters.length === 0
            ? "no windows reported"
            : meters.map((m) => str(m.label) + " " + Math.round(Number(m.percent)) + "%").join(", ");
    return prefix + (e.stale === true ? " (cached)" : "") + " · " + text;
}

export function describeEvent(e: EngineEvent): string {
    switch (e.type) {
        case "transcript": {
            const timings = (e.timings ?? {}) as { total_ms?: unknown };
            const secs = typeof e.audio_ms === "number" ? (e.audio_ms / 1000).toFixed(1) : str(e.audio_ms);
            return `${secs}s · ${str(timings.total_ms)}ms · ${str(e.route)} → ${str(e.text)}`;
        }
        case "discarded":
            return "discarded (" + str(e.reason).replace("_", " ") + ")" + (set(e.raw) ? ": " + str(e.raw) : "");
        case "note":
            return `note · ${oneDecimal(e.audio_secs)}s, ${str(e.chunks)} chunks → ${str(e.text)}`;
        case "free":
            return e.active === true
                ? "free · session started → " + str(e.assets_dir)
                : "free · session ended (" + str(e.assets_dir) + ")";
        case "free_ref":
            return (
                "free · ref " +
                str(e.n) +
                " (" +
                str(e.kind) +
                ")" +
                (set(e.source) ? " from " + str(e.source) : "") +
                (set(e.preview) ? " → " + str(e.preview) : "")
            );
        case "translation":
            return "translated to " + str(e.language) + " → " + str(e.text);
        case "usage":
            return describeUsage(e);
        case "ready":
            return "core ready (" + str(e.version) + ")" + (e.models_ready === false ? " — no speech model" : "");
        case "models": {
            if (e.needs_download === true) {
                const models = Array.isArray(e.models) ? (e.models as { present?: unknown }[]) : [];
                return "models: " + models.filter((m) => m.present === false).length + " to download";
            }
            return "models: all present";
        }
        case "deleted": {
            if (e.what === "note") return "deleted note " + str(e.path);
            const noun = e.what === "history" ? " history entries" : " notes";
            const refused = typeof e.failed === "number" && e.failed !== 0 ? " (" + e.failed + " refused)" : "";
            return "deleted " + str(e.count) + noun + refused;
        }
        case "delivery":
            return (
                "integration " +
                str(e.integration) +
                " · " +
                str(e.event) +
                " " +
                str(e.subject) +
                " " +
                str(e.outcome) +
                (set(e.detail) ? " — " + str(e.detail) : "")
            );
        case "integration_test":
            if (e.status === 0) return "integration " + str(e.name) + " · test got no answer — " + str(e.body);
            return (
                "integration " +
                str(e.name) +
                " · test answered HTTP " +
                str(e.status) +
                (set(e.body) ? " — " + str(e.body) : "")
            );
        case "action_run":
            return "button " + str(e.id) + " · " + str(e.outcome) + (set(e.detail) ? " — " + str(e.detail) : "");
        case "action_consent":
            return (
                "button " +
                str(e.id) +
                " · first run needs approval to execute `" +
                str(e.command) +
                "` — Settings → Custom buttons"
            );
        case "insert_blocked":
        case "error":
        case "log":
        case "app_log":
            // The engine writes its chords with its own key names; the page names this desktop's.
            return chordsInText(str(e.message));
        case "exiting":
            return "core exited";
        case "exported":
            return "exported " + str(e.entries) + " entries and " + str(e.notes) + " notes → " + str(e.path);
        case "screen_capture":
            return e.quick === true ? "screen grab (quick save)" : "screen grab → annotate";
        case "video_capture":
            return "screen recording toggled";
        case "mode":
            return e.mode === "dictionary"
                ? "dictionary — nothing selected, opening the quick-add popup"
                : "mode " + str(e.mode) + " — designed but not built yet";
        case "pick_done":
            return "element picked";
        case "pick_cancelled":
            return "element pick cancelled";
        default:
            return e.type;
    }
}
