// The built bundle as the shell serves it: one document, one script, one stylesheet, its fonts,
// and nothing fetched from anywhere else.
import { readdirSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium, type Browser } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";

const TYPES: Record<string, string> = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".woff2": "font/woff2",
    ".svg": "image/svg+xml",
};

let out: string;
let server: Server;
let origin: string;
let browser: Browser;

beforeAll(async () => {
    out = mkdtempSync(join(tmpdir(), "zorvik-bundle-"));
    await build({
        configFile: join(import.meta.dirname, "..", "..", "vite.config.ts"),
        build: { outDir: out, emptyOutDir: true },
        logLevel: "silent",
    });
    server = createServer((req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname)).replace(/^\/+/, "");
        try {
            const body = readFileSync(join(out, path || "index.html"));
            res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
            res.end(body);
        } catch {
            res.writeHead(404);
            res.end();
        }
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const addr = server.address();
    origin = `http://127.0.0.1:${typeof addr === "object" && addr ? addr.port : 0}`;
    browser = await chromium.connect(inject("browserWs"));
}, 60000);

afterAll(async () => {
    await browser?.close();
    await new Promise((r) => server?.close(r));
    if (out) rmSync(out, { recursive: true, force: true });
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
