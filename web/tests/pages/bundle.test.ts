// The built bundle as the shell serves it: one document, one script, one stylesheet, its fonts,
// and nothing fetched from anywhere else.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { SLOW } from "./harness";

let out: string;
let origin: string;
let browser: Browser;

beforeAll(async () => {
    out = inject("bundleDir");
    origin = inject("pageBase").replace(/\/$/, "");
    browser = await chromium.connect(inject("browserWs"));
}, 60000 * SLOW);

afterAll(async () => {
    await browser?.close();
});

describe("built bundle", () => {
    it("is one document, one script, one stylesheet and the fonts", () => {
        const assets = readdirSync(join(out, "assets"));
        expect(assets.filter((f) => f.endsWith(".js"))).toHaveLength(1);
        expect(assets.filter((f) => f.endsWith(".css"))).toHaveLength(1);
        expect(assets.filter((f) => f.endsWith(".woff2")).length).toBeGreaterThanOrEqual(8);
        const html = readFileSync(join(out, "index.html"), "utf8");
        expect(html).toMatch(/<script type="module" crossorigin src="\.\/assets\/index-[^"]+\.js">/);
        expect(html).not.toMatch(/<script>(?!<\/script>)/); // no inline script
    });

    it.each(["", "#hud"])("window %j loads from its own origin only and draws its view", async (fragment) => {
        const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
        const page = await context.newPage();
        const requests: string[] = [];
        page.on("request", (r) => requests.push(r.url()));
        const errors: string[] = [];
        page.on("pageerror", (e) => errors.push(String(e)));
        await page.goto(`${origin}/index.html?fake${fragment}`);
        await page.waitForSelector(fragment === "#hud" ? ".hud-panel" : "main.shell h1");
        await page.evaluate(() => document.fonts.ready);
        expect(errors).toEqual([]);
        expect(requests.filter((u) => !u.startsWith(origin + "/"))).toEqual([]);
        expect(requests.some((u) => u.endsWith(".woff2"))).toBe(true);
        await context.close();
    });
});
