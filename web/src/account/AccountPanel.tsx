// The account chip at the right of the main window's header and its menu: who is signed in,
// which team this machine acts as, the way to the account settings, and signing out.
import { useEffect, useRef, useState } from "preact/hooks";
import { Subscriptions } from "../bridge";
import { HintBubble, HintP } from "../shared/controls";
import { sendCoreQuietly } from "../shared/core";
import { isEvent } from "../shared/engine";
import { resolveActiveTeam, setActiveTeam, viewActiveTeam } from "../shared/theme";
import { accountInitials, isSignedIn, readAccount, type TokenSource } from "./model";
import { openManageAccount } from "../shared/navigate";
import { Glyph } from "../shared/glyph";

export const SIGN_OUT_DISARM_MS = 8000;

interface Team {
    id: string;
    name: string;
}

export function AccountPanel() {
    const [source, setSource] = useState<TokenSource | null>(null);
    const [email, setEmail] = useState<string | null>(null);
    const [teams, setTeams] = useState<Team[] | null>(null);
    const [menuOpen, setMenuOpen] = useState(false);
    const [armed, setArmed] = useState(false);
    const active = viewActiveTeam();
    const panel = useRef<HTMLDivElement>(null);
    const chip = useRef<HTMLButtonElement>(null);

    useEffect(() => {
        const subs = new Subscriptions();
        subs.listen("core://event", (p) => {
            if (!isEvent(p)) return;
            if (p.type === "account") {
                const a = readAccount(p);
                setSource(a.token_source);
                setEmail(a.email);
            } else if (p.type === "teams") {
                const r = (p.result ?? {}) as Record<string, unknown>;
                setTeams(r.outcome === "ready" && Array.isArray(r.organizations) ? (r.organizations as Team[]) : null);
            }
        });
        return () => subs.close();
    }, []);

    useEffect(() => {
        if (isSignedIn(source)) sendCoreQuietly({ type: "get_teams" });
    }, [source]);

    const close = (refocus: boolean) => {
        setMenuOpen(false);
        setArmed(false);
        if (refocus) chip.current?.focus();
    };

    useEffect(() => {
        if (!menuOpen) return;
        const onKey = (e: KeyboardEvent) => {
            if (e.key !== "Escape") return;
            e.stopPropagation();
            close(true);
        };
        const onPress = (e: PointerEvent) => {
            if (panel.current && !panel.current.contains(e.target as Node)) close(false);
        };
        document.addEventListener("keydown", onKey, true);
        document.addEventListener("pointerdown", onPress, true);
        return () => {
            document.removeEventListener("keydown", onKey, true);
            document.removeEventListener("pointerdown", onPress, true);
        };
    }, [menuOpen]);

    useEffect(() => {
        if (!armed) return;
        const t = setTimeout(() => setArmed(false), SIGN_OUT_DISARM_MS);
        return () => clearTimeout(t);
    }, [armed]);

    if (!isSignedIn(source))
        return (
            <div class="acct">
                <button type="button" class="acct-signin" onClick={openManageAccount}>
                    Sign in
                </button>
            </div>
        );

    const acting = resolveActiveTeam(active, teams);
    const actingLabel = teams?.find((t) => t.id === acting)?.name ?? "Personal";
    const initials = accountInitials(email);
    const pick = (id: string | null) => {
        void setActiveTeam(id);
        close(true);
    };
    return (
        <div class="acct" ref={panel}>
            <button
                type="button"
                class="acct-button"
                ref={chip}
                aria-haspopup="menu"
                aria-expanded={menuOpen ? "true" : "false"}
                aria-label={"Account — acting as " + actingLabel}
                onClick={() => (menuOpen ? close(false) : setMenuOpen(true))}
            >
                <span class={initials ? "acct-mark" : "acct-mark acct-mark-blank"} aria-hidden="true">
                    {initials}
                </span>
                <span class="acct-context">{actingLabel}</span>
                <span class="acct-chevron" aria-hidden="true">
                    <Glyph text="▾" />
                </span>
            </button>
            {menuOpen && (
                <div class="acct-menu" role="menu" aria-label="Account">
                    <div class="acct-who">
                        <b>{email ?? "Signed in on this machine."}</b>
                        <div class="acct-who-detail">
                            {source === "environment"
                                ? "The token comes from your environment."
                                : email
                                  ? "Signed in on this machine."
                                  : "The token is stored on this machine."}
                        </div>
                    </div>
                    <div class="acct-group" role="group" aria-labelledby="acct-acting-title">
                        <div class="acct-group-title">
                            <span id="acct-acting-title">Acting as</span>
                            <HintBubble label="Acting as">
                                <HintP>
                                    This is what Zorvik acts as on this machine. It starts the share dialog off on this
                                    audience, which you can still change for any single link. It is remembered on this
                                    machine only.
                                </HintP>
                            </HintBubble>
                        </div>
                        <div class="acct-group-line">new shares start on this audience.</div>
                        <button
                            type="button"
                            role="menuitemradio"
                            class="acct-item"
                            aria-checked={acting === null ? "true" : "false"}
                            onClick={() => pick(null)}
                        >
                            Personal
                        </button>
                        {(teams ?? []).map((t) => (
                            <button
                                type="button"
                                key={t.id}
                                role="menuitemradio"
                                class="acct-item"
                                aria-checked={acting === t.id ? "true" : "false"}
                                onClick={() => pick(t.id)}
                            >
                                {t.name}
                            </button>
                        ))}
                        {teams !== null && teams.length === 0 && (
                            <div class="acct-empty">You are not in any teams.</div>
                        )}
                    </div>
                    <div class="acct-group" role="group" aria-label="This machine">
                        <button
                            type="button"
                            role="menuitem"
                            class="acct-item"
                            onClick={() => {
                                close(false);
                                openManageAccount();
                            }}
                        >
                            Manage account
                        </button>
                        <button
                            type="button"
                            role="menuitem"
                            class={armed ? "acct-item acct-danger acct-danger-armed" : "acct-item acct-danger"}
                            onClick={() => {
                                if (!armed) {
                                    setArmed(true);
                                    return;
                                }
                                sendCoreQuietly({ type: "set_config", cleanup_token: "" });
                                close(true);
                            }}
                        >
                            {armed ? "Yes, sign this machine out" : "Sign out"}
                        </button>
                        {armed && (
                            <div class="acct-armed">
                                This machine keeps no account until you sign in again, so nothing can be shared.
                                Everything local carries on.
                            </div>
                        )}
                    </div>
                </div>
            )}
        </div>
    );
}
