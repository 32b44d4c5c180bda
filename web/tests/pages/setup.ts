// One page server and one headless Chromium for every page test file. The pages come from the
// bundle built once here and served as files, as the shell serves them: nothing is compiled
// while a test waits, so a loaded machine slows the build, not the pages.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium, type BrowserServer } from "playwright-core";
import { build } from "vite";
import type { TestProject } from "vitest/node";

export const CHROMIUM = process.env.ZORVIK_CHROMIUM ?? "/usr/bin/chromium";

const TYPES: Record<string, string> = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
    ".svg": "image/svg+xml",
    ".png": "image/png",
};

let out: string | undefined;
let server: Server | undefined;
let browser: BrowserServer | undefined;

/** Serves the files of `root` on 127.0.0.1; resolves to the origin. */
export async function serveFolder(root: string): Promise<{ server: Server; origin: string }> {
    const s = createServer((req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname)).replace(/^\/+/, "");
        if (path.startsWith("..")) {
            res.writeHead(403);
            res.end();
            return;
        }
        try {
            const body = readFileSync(join(root, path || "index.html"));
            res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
            res.end(body);
        } catch {
            res.writeHead(404);
            res.end();
        }
    });
    await new Promise<void>((r) => s.listen(0, "127.0.0.1", r));
    const addr = s.address();
    return { server: s, origin: `http://127.0.0.1:${typeof addr === "object" && addr ? addr.port : 0}` };
}

export async function setup(project: TestProject) {
    out = mkdtempSync(join(tmpdir(), "zorvik-pages-"));
    await build({
        configFile: new URL("../../vite.config.ts", import.meta.url).pathname,
        build: { outDir: out, emptyOutDir: true },
        logLevel: "error",
    });
    const served = await serveFolder(out);
    server = served.server;
    browser = await chromium.launchServer({
        executablePath: CHROMIUM,
        headless: true,
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-dev-shm-usage",
            "--disable-background-networking",
            "--disable-component-update",
            "--no-first-run",
        ],
    });
    project.provide("pageBase", `${served.origin}/`);
    project.provide("bundleDir", out);
    project.provide("browserWs", browser.wsEndpoint());
}

export async function teardown() {
    await browser?.close();
    await new Promise((r) => (server ? server.close(r) : r(undefined)));
    if (out) rmSync(out, { recursive: true, force: true });
}
