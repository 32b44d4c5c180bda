/// <reference types="vitest/config" />
import preact from "@preact/preset-vite";
import { defineConfig } from "vite";

// A loaded machine stretches the waits (never the assertions).
const slow = Math.max(1, Number(process.env.ZORVIK_TEST_SLOW ?? "1") || 1);

export default defineConfig({
    plugins: [preact()],
    // Relative addresses: the shell serves the bundle under its own scheme.
    base: "./",
    build: { outDir: "dist", emptyOutDir: true, assetsInlineLimit: 0 },
    server: { host: "127.0.0.1" },
    test: {
        include: ["tests/**/*.test.{ts,tsx}"],
        globalSetup: ["tests/pages/setup.ts"],
        testTimeout: 30000 * slow,
        hookTimeout: 120000 * slow,
    },
});
