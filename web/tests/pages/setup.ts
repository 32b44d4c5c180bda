// One page server and one headless Chromium for every page test file.
import { chromium, type BrowserServer } from "playwright-core";
import type { TestProject } from "vitest/node";
import { createServer, type ViteDevServer } from "vite";

export const CHROMIUM = process.env.ZORVIK_CHROMIUM ?? "/usr/bin/chromium";

let server: ViteDevServer | undefined;
let browser: BrowserServer | undefined;

export async function setup(project: TestProject) {
    server = await createServer({
        configFile: new URL("../../vite.config.ts", import.meta.url).pathname,
        server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
        logLevel: "error",
    });
    await server.listen();
    const address = server.httpServer!.address();
    const port = typeof address === "object" && address ? address.port : 0;
    browser = await chromium.launchServer({
        executablePath: CHROMIUM,
        headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
    });
    project.provide("pageBase", `http://127.0.0.1:${port}/`);
    project.provide("browserWs", browser.wsEndpoint());
}

export async function teardown() {
    await browser?.close();
    await server?.close();
}
