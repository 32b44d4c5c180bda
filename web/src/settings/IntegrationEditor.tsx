// "Integrations": the user's webhooks, edited as a working copy and saved in one command. A
// secret is typed here once and never shown again; the engine only says whether it has one.
import { useEffect, useRef, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import { INTEGRATION_EVENTS, sendCoreQuietly } from "../shared/core";
import { type ConfigEvent, type IntegrationEntry, isEvent } from "../shared/engine";
import { SaveErrors, StaleNotice, TickRow, useListEditor } from "./listEditor";

export const AUTH_CHOICES = [
    { value: "hmac", label: "HMAC signature (recommended)" },
    { value: "bearer", label: "Bearer token" },
    { value: "header", label: "X-Zorvik-Key header" },
];
const TRIGGERS = [
    { value: "auto", label: "Automatically, when something finishes" },
    { value: "manual", label: "Only when I use “Send to” in the Library" },
];
const EVENT_LABELS: Record<string, string> = { note: "Notes", capture: "Screen grabs", translation: "Translations" };

export interface IntegrationRow {
    key: number;
    name: string;
    url: string;
    secret: string;
    hasStored: boolean;
    auth: string;
    events: string[];
    trigger: string;
    problem: string;
}

const rowOf = (i: IntegrationEntry, n: number): IntegrationRow => ({
    key: -(n + 1),
    name: i.name,
    url: i.url,
    secret: "",
    hasStored: i.has_secret,
    auth: i.auth,
    events: [...(i.events ?? [])],
    trigger: i.trigger,
    problem: i.problem ?? "",
});

export function integrationEdit(r: IntegrationRow): Record<string, unknown> {
    const out: Record<string, unknown> = { name: r.name.trim(), url: r.url.trim() };
    if (r.secret !== "") out.secret = r.secret;
    out.auth = r.auth;
    out.events = r.events;
    out.trigger = r.trigger;
    return out;
}

export function integrationUnsaveable(r: IntegrationRow): boolean {
    return r.name.trim() === "" || r.url.trim() === "" || (!r.hasStored && r.secret === "") || r.events.length === 0;
}

export function integrationSaved(r: IntegrationRow, list: IntegrationEntry[]): boolean {
    const i = list.find((x) => x.name === r.name.trim());
    return (
        !!i &&
        i.url === r.url.trim() &&
        i.auth === r.auth &&
        i.trigger === r.trigger &&
        i.events.length === r.events.length &&
        i.events.every((e) => r.events.includes(e))
    );
}

export function testText(status: number, body: string): string {
    if (status === 0) return "No answer: " + body;
    return "HTTP " + status + (body ? " — " + body : "");
}

export function IntegrationEditor({ config }: { config: ConfigEvent }) {
    const list = useListEditor<IntegrationRow>(config, (c) => (c.integrations ?? []).map(rowOf), "config: integration");
    const counter = useRef(0);
    const [tests, setTests] = useState<Record<string, "pending" | { status: number; body: string }>>({});
    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p) || p.type !== "integration_test") return;
            setTests((t) => ({ ...t, [String(p.name)]: { status: Number(p.status), body: String(p.body ?? "") } }));
        });
        return () => subs.close();
    }, []);
    const rows = list.rows;
    const patch = (i: number, p: Partial<IntegrationRow>) =>
        list.setRows((all) => all.map((r, j) => (j === i ? { ...r, ...p } : r)));
    return (
        <section class="panel">
            <h3>
                Integrations{" "}
                <HintBubble label="Integrations">
                    <HintP>
                        Every integration is a URL that receives a JSON payload when a note is saved, a screen grab
                        lands, or a translation completes.
                    </HintP>
                    <HintP>
                        With <b>HMAC (recommended)</b> the secret never leaves this machine: requests carry an{" "}
                        <code>X-Zorvik-Signature</code> that your server verifies.
                    </HintP>
                    <HintP>Secrets are stored encrypted with a key file that only your user account can read.</HintP>
                </HintBubble>
            </h3>
            {list.stale && <StaleNotice what="integrations" onReload={list.reload} />}
            <p class="note">Push finished work to your own services.</p>
            {rows.map((r, i) => {
                const name = r.name.trim();
                const saved = integrationSaved(r, config.integrations ?? []);
                const test = tests[name];
                return (
                    <fieldset class="choices integration" key={r.key}>
                        <legend>{name || "New integration"}</legend>
                        {r.problem && <p class="warn">{"Refused: " + r.problem}</p>}
                        <label>
                            Name
                            <input
                                type="text"
                                value={r.name}
                                placeholder="notion"
                                onInput={(e) => patch(i, { name: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            URL
                            <input
                                type="url"
                                value={r.url}
                                placeholder="https://my-worker.example.workers.dev/zorvik"
                                onInput={(e) => patch(i, { url: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            Secret
                            <input
                                type="password"
                                value={r.secret}
                                autocomplete="off"
                                placeholder={r.hasStored ? "•••••••• (set — type to replace)" : "required"}
                                onInput={(e) => patch(i, { secret: (e.target as HTMLInputElement).value })}
                            />
                        </label>
                        <label>
                            Authentication
                            <select
                                value={r.auth}
                                onChange={(e) => patch(i, { auth: (e.target as HTMLSelectElement).value })}
                            >
                                {AUTH_CHOICES.map((a) => (
                                    <option key={a.value} value={a.value}>
                                        {a.label}
                                    </option>
                                ))}
                            </select>
                        </label>
                        <TickRow
                            label="Events"
                            options={INTEGRATION_EVENTS}
                            labels={EVENT_LABELS}
                            ticked={r.events}
                            onChange={(events) => patch(i, { events })}
                        />
                        {r.events.length === 0 && (
                            <p class="warn">No events ticked — this integration would deliver nothing.</p>
                        )}
                        <label>
                            When to send
                            <select
                                value={r.trigger}
                                onChange={(e) => patch(i, { trigger: (e.target as HTMLSelectElement).value })}
                            >
                                {TRIGGERS.map((t) => (
                                    <option key={t.value} value={t.value}>
                                        {t.label}
                                    </option>
                                ))}
                            </select>
                        </label>
                        <div class="row">
                            <button
                                type="button"
                                disabled={!saved || r.secret !== "" || r.problem !== "" || test === "pending"}
                                onClick={() => {
                                    setTests((t) => ({ ...t, [name]: "pending" }));
                                    sendCoreQuietly({ type: "test_integration", name });
                                }}
                            >
                                {test === "pending" ? "Testing…" : "Test"}
                            </button>
                            {(!saved || r.secret !== "") && (
                                <span class="note">Save first — Test posts what the config file holds.</span>
                            )}
                            <button
                                type="button"
                                class="danger"
                                onClick={() => list.setRows((all) => all.filter((_, j) => j !== i))}
                            >
                                Remove
                            </button>
                        </div>
                        {test && test !== "pending" && (
                            <p class={test.status >= 200 && test.status < 300 ? "note" : "warn"}>
                                {testText(test.status, test.body)}
                            </p>
                        )}
                    </fieldset>
                );
            })}
            {rows.length === 0 && <p class="note">None yet. An integration needs a URL that accepts a JSON POST.</p>}
            <SaveErrors errors={list.errors} />
            <div class="row">
                <button
                    type="button"
                    onClick={() =>
                        list.setRows((all) => [
                            ...all,
                            {
                                key: counter.current++,
                                name: "",
                                url: "",
                                secret: "",
                                hasStored: false,
                                auth: "hmac",
                                events: [...INTEGRATION_EVENTS],
                                trigger: "auto",
                                problem: "",
                            },
                        ])
                    }
                >
                    Add integration
                </button>
                <button
                    type="button"
                    class="primary"
                    disabled={rows.some(integrationUnsaveable)}
                    onClick={() => list.save({ type: "set_config", integrations: rows.map(integrationEdit) })}
                >
                    Save integrations
                </button>
            </div>
        </section>
    );
}
