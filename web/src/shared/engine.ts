// Shapes of the engine events the pages read (members not read here are left out).

export interface EngineEvent {
    type: string;
    [member: string]: unknown;
}

export interface ReadyEvent extends EngineEvent {
    type: "ready";
    protocol: number;
    version: string;
    hotkey: string;
    models_ready: boolean;
}

export interface ControlEntry {
    id: string;
    label: string;
    surface: string;
    mode: string;
    detail: string;
    hidden: boolean;
}

export interface ModeKey {
    id: string;
    label: string;
    key: string;
    default_key: string;
}

export interface StepRecord {
    kind: string;
    language?: string;
    prompt?: string;
    integration?: string;
    command?: string;
    args?: string[];
    timeout_ms?: number;
}

export interface ButtonEntry {
    id: string;
    label: string;
    key: string;
    icon: string;
    where: string[];
    kind: string;
    problem: string;
    integration?: string;
    command?: string;
    args?: string[];
    wait?: boolean;
    stdout?: string;
    timeout_ms?: number;
    approved?: boolean;
    input?: string;
    steps?: StepRecord[];
}

export interface IntegrationEntry {
    name: string;
    url: string;
    auth: string;
    events: string[];
    trigger: string;
    has_secret: boolean;
    problem: string;
}

export interface ConfigEvent extends EngineEvent {
    type: "config";
    hotkey?: string;
    hotkey_overridden?: boolean;
    palette_hotkey?: string;
    palette_hotkey_overridden?: boolean;
    cleanup_endpoint?: string;
    cleanup_endpoint_overridden?: boolean;
    default_cleanup_endpoint?: string;
    local_model_url?: string;
    local_model_name?: string;
    local_model_overridden?: boolean;
    cleanup_timeout_ms?: number;
    cleanup_escalation?: string;
    cleanup_escalation_overridden?: boolean;
    has_cleanup_token?: boolean;
    translate_language?: string;
    translate_language_overridden?: boolean;
    sounds?: boolean;
    input_device?: string;
    disabled_apps?: string[];
    integrations?: IntegrationEntry[];
    buttons?: ButtonEntry[];
    controls?: ControlEntry[];
    mode_keys?: ModeKey[];
}

export interface ModelEntry {
    id: string;
    label: string;
    path?: string;
    present: boolean;
    bytes: number;
    required?: boolean;
}

export interface DictationOption {
    id: string;
    label: string;
    bytes?: number;
    present?: boolean;
    active: boolean;
}

export interface ModelsEvent extends EngineEvent {
    type: "models";
    needs_download: boolean;
    dictation_available: boolean;
    directory: string;
    models: ModelEntry[];
    dictation_options: DictationOption[];
    pending_dictation?: string | null;
    active_dictation?: string | null;
}

export interface PermissionsEvent extends EngineEvent {
    type: "permissions";
    accessibility: string;
    post_events: string;
    tap: string;
    secure_input: boolean;
    mic: { state: string; rms: number };
}

export interface DictionaryView {
    vocabulary: { term: string; in_prompt: boolean }[];
    replacements: { from: string; to: string }[];
    extra_fillers: string[];
    packs: { id: string; title: string; description: string; builtin: boolean; enabled: boolean; words: string[] }[];
    packs_dir: string;
    prompt_cap: number;
    llm_cap: number;
    max_term_chars: number;
    effective_terms: number;
    editable: boolean;
    reason: string;
}

export interface DictionaryEvent extends EngineEvent {
    type: "dictionary";
    path: string;
    text: string;
    summary: string;
    view: DictionaryView;
}

export function isEvent(p: unknown): p is EngineEvent {
    return typeof p === "object" && p !== null && typeof (p as { type?: unknown }).type === "string";
}
