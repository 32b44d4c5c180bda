import { describe, expect, it } from "vitest";
import { contractEvent } from "../contract";
import { ACTING_AS_DESIGN, axeFindings, engine, sent, shot, SLOW, text, usePages } from "./harness";

const pages = usePages();
// Each test walks a whole flow, with accessibility checks: more than the default allowance.
const LONG = 120_000 * SLOW;

describe("teams", () => {
    it(
        "acting as Personal: lists invitations, joins one, makes a team",
        async () => {
            const page = await pages.open();
            await engine(page, contractEvent("ready"));
            await engine(page, contractEvent("config"));
            expect((await sent(page)).map((c) => c.type)).toContain("get_teams");
            await engine(page, contractEvent("teams"));
            expect(await text(page, ".team-acting")).toBe(
                "You are acting as Personal. Switch in the account menu at the top right.",
            );
            expect(await text(page, ".team-invitation p.note")).toMatch(/^Sales invited you to join as an admin\./);
            expect(await axeFindings(page)).toEqual([]);
            await shot(page, "teams-personal");
            await page.click("button >> text=Join Sales");
            expect((await sent(page)).at(-1)).toEqual({ type: "accept_team_invitation", invite_id: "inv_1" });
            await engine(page, {
                type: "team_changed",
                action: "accept_team_invitation",
                result: { outcome: "ok", id: null },
            });
            expect((await sent(page)).at(-1)).toEqual({ type: "get_teams" });
            await engine(page, contractEvent("teams"));

            await page.fill("#team-name", "Q");
            expect(await text(page, ".teams .warn")).toBe("A team's name needs at least two characters.");
            expect(await page.locator("button >> text=Create it").isDisabled()).toBe(true);
            await page.fill("#team-name", "  Quality  ");
            await page.click("button >> text=Create it");
            expect((await sent(page)).at(-1)).toEqual({ type: "create_team", name: "Quality" });
            await engine(page, contractEvent("team_changed", 4));
            expect(await text(page, ".teams > p.warn")).toBe("that name is taken");
        },
        LONG,
    );

    it(
        "acting as a team: lists its people and leaves it",
        async () => {
            const page = await pages.open("", { before: ACTING_AS_DESIGN });
            await engine(page, contractEvent("ready"));
            await engine(page, contractEvent("config"));
            await engine(page, contractEvent("teams"));
            expect((await sent(page)).slice(-2)).toEqual([
                { type: "get_team", id: "org_2" },
                { type: "get_team_shares", id: "org_2" },
            ]);
            expect(await page.locator(".teams > h3").evaluate((h) => h.firstChild?.textContent)).toBe("Design");
            await engine(page, {
                type: "team",
                result: {
                    outcome: "ready",
                    id: "org_2",
                    name: "Design",
                    role: "member",
                    members: [
                        { account_id: "acc_1", email: "ann@example.com", role: "owner", mine: false },
                        { account_id: "acc_7", email: "me@example.com", role: "member", mine: true },
                    ],
                    invites: [],
                },
            });
            await engine(page, contractEvent("team_shares"));
            expect(await page.locator(".team-member").allInnerTexts()).toEqual(["ann@example.com", "me@example.com"]);
            expect(await page.locator(".team-detail select").count()).toBe(0);
            expect(await page.locator(".share-list .share-row").count()).toBe(2);
            expect(await axeFindings(page)).toEqual([]);
            await shot(page, "teams-member");
            await page.click("button >> text=Leave");
            await page.click("button >> text=Yes, leave this team");
            expect((await sent(page)).at(-1)).toEqual({ type: "remove_team_member", id: "org_2", account_id: "acc_7" });
            await engine(page, {
                type: "team_changed",
                action: "remove_team_member",
                result: { outcome: "ok", id: null },
            });
            expect(await text(page, ".teams > p.note >> nth=1")).toBe(
                "Done. Anything they shared with the team stays shared with it.",
            );
            expect(await text(page, ".team-acting")).toBe(
                "You are acting as Personal. Switch in the account menu at the top right.",
            );
        },
        LONG,
    );
});
