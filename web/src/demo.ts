// The browser preview's scripted engine (`?fake=demo`): answers the page's requests with sample
// events and runs a dictation now and then, so every view can be looked at without the shell.
import type { FakeBridge } from "./fake";

const READY = { type: "ready", protocol: 2, version: "preview", hotkey: "Ctrl+Win", models_ready: true };

const MODES: [string, string, string][] = [
    ["grab", "Screenshot", "S"],
    ["free", "Free mode", "F"],
    ["meeting", "Meeting", "M"],
    ["video", "Screen recording", "V"],
    ["dictionary", "Dictionary", "D"],
    ["translate", "Translate", "T"],
    ["usage", "Claude usage", "C"],
];

const CONFIG = {
    type: "config",
    hotkey: "Ctrl+Win",
    palette_hotkey: "Ctrl+Shift",
    buttons: [],
    controls: [
        ...MODES.map(([mode, label]) => ({
            id: "hud." + mode,
            label,
            surface: "hud",
            mode,
            detail: "",
            hidden: false,
        })),
        { id: "hud.start", label: "Start free mode", surface: "hud", mode: "", detail: "", hidden: false },
        { id: "hud.toolbar", label: "Open the toolbar", surface: "hud", mode: "", detail: "", hidden: false },
    ],
    mode_keys: MODES.map(([id, label, key]) => ({ id, label, key, default_key: key })),
};

const MODELS = {
    type: "models",
    needs_download: false,
    dictation_available: true,
    directory: "~/.local/share/zorvik/models",
    models: [{ id: "base.en", label: "Base (English)", present: true, bytes: 147951465, required: true }],
    active_dictation: "base.en",
    dictation_options: [{ id: "base.en", label: "Base (English)", bytes: 147951465, present: true, active: true }],
    pending_dictation: null,
};

const PERMISSIONS = {
    type: "permissions",
    accessibility: "not_required",
    post_events: "not_required",
    tap: "unsupported",
    secure_input: false,
    mic: { state: "live", rms: 0.1 },
};

function dictionary(vocabulary: string[]) {
    return {
        type: "dictionary",
        path: "~/.zorvik/dictionary.toml",
        text: "",
        summary: vocabulary.length + " terms",
        view: {
            vocabulary: vocabulary.map((term) => ({ term, in_prompt: true })),
            replacements: [{ from: "zorvig", to: "Zorvik" }],
            extra_fillers: [],
            packs: [
                {
                    id: "developer",
                    title: "Software development",
                    description: "",
                    builtin: true,
                    enabled: true,
                    words: ["Kubernetes", "kubectl", "TypeScript"],
                },
            ],
            packs_dir: "~/.zorvik/packs",
            prompt_cap: 36,
            llm_cap: 200,
            max_term_chars: 40,
            effective_terms: vocabulary.length + 3,
            editable: true,
            reason: "",
        },
    };
}

const MEETINGS = {
    type: "meetings",
    sessions: [
        {
            id: "s1",
            dir: "~/.zorvik/sessions/2026-12-01T09-00-00",
            started_at: "2026-12-01T09:00:00Z",
            ended_at: "2026-12-01T09:30:00Z",
            mode: "mic+loopback",
            has_transcript: true,
            has_notes: true,
        },
    ],
};

export function startDemo(fake: FakeBridge): void {
    const words = ["Zorvik"];
    const emit = (e: object) => fake.emit("core://event", e);
    fake.answer("core_ready", () => READY);
    fake.onCore = (cmd) => {
        switch (cmd.type) {
            case "get_config":
                return emit(CONFIG);
            case "get_models":
                return emit(MODELS);
            case "get_permissions":
                return emit(PERMISSIONS);
            case "get_dictionary":
                return emit(dictionary(words));
            case "edit_dictionary":
                for (const e of cmd.edits as { op: string; term?: string }[]) {
                    if (e.op === "add_vocabulary" && e.term) words.push(e.term);
                }
                return emit(dictionary(words));
            case "list_meetings":
                return emit(MEETINGS);
            case "get_meeting":
                return emit({
                    type: "meeting_transcript",
                    dir: cmd.dir,
                    turns: [
                        { speaker: "me", t0: 0, t1: 2, text: "Shall we start?" },
                        { speaker: "them", t0: 2, t1: 4, text: "Yes, go ahead." },
                    ],
                    notes: "## Decisions\n- ship on Friday",
                    truncated: false,
                });
            default:
                emit({ type: "log", message: "preview: " + String(cmd.type) + " is not played here" });
        }
    };
    // One dictation every twelve seconds: listen with a moving level, transcribe, land.
    const dictate = () => {
        emit({ type: "state", state: "listening" });
        let n = 0;
        const levels = setInterval(() => {
            emit({ type: "level", level: Math.abs(Math.sin(n++ / 3)) * 0.6 });
            if (n > 40) {
                clearInterval(levels);
                emit({ type: "state", state: "processing" });
                setTimeout(() => {
                    emit({
                        type: "transcript",
                        text: "Ship it on Friday.",
                        route: "rules",
                        audio_ms: 2400,
                        timings: { total_ms: 420 },
                    });
                    emit({ type: "state", state: "idle" });
                }, 900);
            }
        }, 60);
    };
    setTimeout(dictate, 1500);
    setInterval(dictate, 12000);
}
