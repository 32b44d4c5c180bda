// Opens a window's page in headless Chromium against the fake bridge and drives it as the shell
// and the engine would.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { type Browser, chromium, type Page } from "playwright-core";
import { afterAll, beforeAll, inject, vi } from "vitest";
import { fontCodePoints } from "./fonts";

/** The slow factor of a loaded machine: waits stretch by it, assertions never do. */
export const SLOW = Math.max(1, Number(process.env.ZORVIK_TEST_SLOW ?? "1") || 1);

export const ARTIFACTS = join(import.meta.dirname, "..", "..", "test-artifacts");

export function usePages(): { open: (fragment?: string, opts?: OpenOptions) => Promise<Page> } {
    // A page test walks a whole flow in a browser, with accessibility checks and screenshots:
    // on a loaded machine that outlasts the default allowance.
    vi.setConfig({ testTimeout: 120_000 * SLOW });
    let browser: Browser;
    const pages: Page[] = [];
    beforeAll(async () => {
        browser = await chromium.connect(inject("browserWs"));
    });
    afterAll(async () => {
        for (const p of pages) await p.close().catch(() => {});
        await browser?.close();
    });
    return {
        async open(fragment = "", opts: OpenOptions = {}) {
            const context = await browser.newContext({
                viewport: opts.viewport ?? { width: 900, height: 900 },
                colorScheme: opts.colorScheme ?? "dark",
                reducedMotion: opts.reducedMotion ?? "reduce",
            });
            const page = await context.newPage();
            page.setDefaultTimeout(5000 * SLOW);
            page.setDefaultNavigationTimeout(15000 * SLOW);
            pages.push(page);
            const errors: string[] = [];
            page.on("pageerror", (e) => errors.push(String(e)));
            (page as Page & { errors: string[] }).errors = errors;
            if (opts.before) await page.addInitScript(opts.before);
            // Timers the page starts while it loads run on the test clock too, and that clock
            // stands still: only runFor moves it, so a slow machine cannot spend the test's time.
            if (opts.clock) {
                // Installed a minute (stretched) early: between the two calls the clock runs,
                // and on a loaded machine a second may already be gone, which pausing at an
                // earlier moment would refuse. Nothing is scheduled yet, so the lead changes nothing.
                const start = new Date("2026-01-01T09:00:00Z");
                await page.clock.install({ time: new Date(start.getTime() - 60_000 * SLOW) });
                await page.clock.pauseAt(new Date(start.getTime() + 1000));
            }
            await page.goto(inject("pageBase") + "index.html?fake" + (opts.query ?? "") + fragment);
            await page.waitForFunction(() => (window as unknown as { __zorvikFake?: unknown }).__zorvikFake);
            await page.waitForSelector("#root > *", { state: "attached" }).catch(() => {});
            return page;
        },
    };
}

export interface OpenOptions {
    viewport?: { width: number; height: number };
    colorScheme?: "dark" | "light";
    reducedMotion?: "reduce" | "no-preference";
    query?: string;
    /** Installs a stopped fake clock before the page loads; the test moves it with clock.runFor. */
    clock?: boolean;
    /** A script run before the page's own (e.g. to seed local storage). */
    before?: string;
}

/** Clicks in the page: a sticky header may lie over a control that a long page scrolled under it. */
export async function press(page: Page, selector: string, nth = 0): Promise<void> {
    await page
        .locator(selector)
        .nth(nth)
        .evaluate((b) => (b as HTMLElement).click());
}

/** Sends one engine event to the page as the shell would ("core://event"). */
export async function engine(page: Page, event: Record<string, unknown>): Promise<void> {
    await emit(page, "core://event", event);
}

export async function emit(page: Page, name: string, payload: unknown): Promise<void> {
    // Views subscribe, and react, in effects that run after a paint: settle before and after.
    await settle(page);
    await page.evaluate(
        ([n, p]) =>
            (window as unknown as { __zorvikFake: { emit: (n: string, p: unknown) => void } }).__zorvikFake.emit(
                n as string,
                p,
            ),
        [name, payload] as const,
    );
    await settle(page);
}

export async function settle(page: Page): Promise<void> {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

/** Engine commands the page has sent so far. */
export async function sent(page: Page): Promise<Record<string, unknown>[]> {
    return page.evaluate(() =>
        (window as unknown as { __zorvikFake: { sent: () => Record<string, unknown>[] } }).__zorvikFake.sent(),
    );
}

/** Desktop calls the page has made so far. */
export async function calls(page: Page): Promise<{ cmd: string; args: Record<string, unknown> }[]> {
    return page.evaluate(() => (window as unknown as { __zorvikFake: { calls: never[] } }).__zorvikFake.calls);
}

/** Makes a desktop command fail with a text from now on. */
export async function failCommand(page: Page, cmd: string, text: string): Promise<void> {
    await page.evaluate(
        ([c, t]) =>
            (window as unknown as { __zorvikFake: { fail: (c: string, t: string) => void } }).__zorvikFake.fail(c, t),
        [cmd, text] as const,
    );
}

/** Keeps a screenshot; `bare` keeps a transparent window transparent. */
export async function shot(page: Page, name: string, bare = false): Promise<void> {
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({
        path: join(ARTIFACTS, name + ".png"),
        fullPage: !bare,
        omitBackground: bare,
        animations: "disabled",
        // A full-page capture waits for fonts and a stable frame: slow on a loaded machine.
        timeout: 30_000 * SLOW,
    });
}

export async function text(page: Page, selector: string): Promise<string> {
    return ((await page.locator(selector).first().textContent()) ?? "").trim();
}

/** Serious and critical accessibility findings of the page as it stands, as "rule: target" lines. */
export async function axeFindings(page: Page): Promise<string[]> {
    const { default: AxeBuilder } = await import("@axe-core/playwright");
    const r = await new AxeBuilder({ page }).analyze();
    return r.violations
        .filter((v) => v.impact === "serious" || v.impact === "critical")
        .flatMap((v) => v.nodes.map((n) => v.id + ": " + n.target.join(" ")));
}

/** A start-up script: the window preferences say the machine acts as the team "org_2". */
export const ACTING_AS_DESIGN = `window.__zorvikPreset = (f) => f.answer("get_ui_prefs", () => ({
    hud_position: "bottom-center", menubar_position: "right", theme: "dark", active_team: "org_2" }));`;

/**
 * Symbols of the page's visible text that no bundled font can draw, each with the text it sits
 * in. A character counts as drawn when a face of one of its element's font families declares
 * it in its unicode-range and the face's file really holds a glyph for it: on a desktop without
 * symbol fonts anything else shows as an empty box. A symbol drawn as a picture counts as drawn
 * (its character stays beside the picture, out of sight). Letters (a language's own name in its
 * script) are left out: they are words, not symbols.
 */
export async function uncoveredCharacters(page: Page): Promise<string[]> {
    const seen = await page.evaluate(() => {
        const faces: { family: string; ranges: [number, number][]; file: string }[] = [];
        const walk = (rules: CSSRuleList) => {
            for (const r of Array.from(rules)) {
                if (r instanceof CSSFontFaceRule) {
                    const ranges: [number, number][] = [];
                    const u = r.style.getPropertyValue("unicode-range");
                    for (const part of u.split(",")) {
                        const m = /U\+([0-9A-F?]+)(?:-([0-9A-F]+))?/i.exec(part.trim());
                        if (!m) continue;
                        const lo = parseInt(m[1].replace(/\?/g, "0"), 16);
                        const hi = m[2] ? parseInt(m[2], 16) : parseInt(m[1].replace(/\?/g, "F"), 16);
                        ranges.push([lo, hi]);
                    }
                    if (u.trim() === "") ranges.push([0, 0x10ffff]);
                    const src = /url\("?([^")]+)"?\)/.exec(r.style.getPropertyValue("src"));
                    const family = r.style.getPropertyValue("font-family").replace(/["']/g, "").trim();
                    if (src) faces.push({ family, ranges, file: src[1].split("/").pop() ?? "" });
                } else if ("cssRules" in r) walk((r as CSSGroupingRule).cssRules);
            }
        };
        for (const s of Array.from(document.styleSheets)) walk(s.cssRules);
        const chars: { ch: string; families: string[]; context: string }[] = [];
        const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let n = texts.nextNode(); n; n = texts.nextNode()) {
            const el = n.parentElement;
            if (!el || el.closest("script, style")) continue;
            if (!el.closest("option") && !el.checkVisibility({ visibilityProperty: true, opacityProperty: false }))
                continue;
            const families = getComputedStyle(el)
                .fontFamily.split(",")
                .map((f) => f.replace(/["']/g, "").trim());
            // A drawn symbol keeps its character beside the picture, out of sight, for copying.
            const drawn = el.closest(".glyph-text")?.querySelector("svg") ? el.closest(".glyph-text") : null;
            for (const ch of n.textContent ?? "") {
                if ((ch.codePointAt(0) ?? 0) < 0x80 || !/[\p{S}\p{P}\p{N}]/u.test(ch)) continue;
                if (drawn?.getAttribute("data-glyph") === ch) continue;
                chars.push({ ch, families, context: (n.textContent ?? "").trim().slice(0, 60) });
            }
        }
        return { faces, chars };
    });
    const dir = join(inject("bundleDir"), "assets");
    const out = new Set<string>();
    for (const { ch, families, context } of seen.chars) {
        const c = ch.codePointAt(0) ?? 0;
        const drawn = seen.faces.some(
            (f) =>
                families.includes(f.family) &&
                f.ranges.some(([lo, hi]) => c >= lo && c <= hi) &&
                fontCodePoints(join(dir, f.file)).has(c),
        );
        if (!drawn) out.add(ch + " in “" + context + "”");
    }
    return [...out];
}

/** A start-up script: the fake shell answers `cmd` with `value` until the test changes it. */
export function preset(cmd: string, value: unknown): string {
    return `window.__zorvikPreset = (f) => f.answer(${JSON.stringify(cmd)}, () => (${JSON.stringify(value)}));`;
}

/** Makes a desktop command answer `value` from now on. */
export async function answer(page: Page, cmd: string, value: unknown): Promise<void> {
    await page.evaluate(
        ([c, v]) =>
            (
                window as unknown as { __zorvikFake: { answer: (c: string, f: () => unknown) => void } }
            ).__zorvikFake.answer(c as string, () => v),
        [cmd, value] as const,
    );
}

/**
 * Ways in which the text of `selector` cannot be read in full: cut sideways, or a first or last
 * line that no scrolling brings inside every box that clips it and inside the window.
 */
export async function cutOff(page: Page, selector: string): Promise<string[]> {
    return page.locator(selector).evaluate((el) => {
        const problems: string[] = [];
        if (el.scrollWidth > el.clientWidth + 1) problems.push("cut sideways");
        const clippers: Element[] = [];
        for (let a = el.parentElement; a; a = a.parentElement) {
            const s = getComputedStyle(a);
            if (s.overflowY !== "visible" || s.overflowX !== "visible") clippers.push(a);
        }
        const visible = (edge: "top" | "bottom") => {
            const r = el.getBoundingClientRect();
            const y = edge === "top" ? r.top + 1 : r.bottom - 1;
            if (y < 0 || y > window.innerHeight) return false;
            return clippers.every((c) => {
                const b = c.getBoundingClientRect();
                return y >= b.top && y <= b.bottom;
            });
        };
        el.scrollIntoView({ block: "start" });
        if (!visible("top")) problems.push("first line out of reach");
        el.scrollIntoView({ block: "end" });
        if (!visible("bottom")) problems.push("last line out of reach");
        if (el.scrollHeight > el.clientHeight + 1 && getComputedStyle(el).overflowY === "hidden")
            problems.push("cut below");
        return problems;
    });
}

/**
 * The text of `selector` that a person can see: each character whose box lies inside the
 * element, inside every box that clips it and inside the window. What an ellipsis or a line
 * clamp hides is missing; a drawn symbol counts as seen when its picture is.
 */
export async function visibleText(page: Page, selector: string): Promise<string> {
    return page.locator(selector).evaluate(seenText);
}

/** `visibleText` of an element, run in the page (also inside a test's own evaluate, as text). */
export function seenText(el: Element): string {
    const boxes = [el.getBoundingClientRect()];
    for (let a = el.parentElement; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX !== "visible" || s.overflowY !== "visible") boxes.push(a.getBoundingClientRect());
    }
    boxes.push(new DOMRect(0, 0, window.innerWidth, window.innerHeight));
    const inside = (r: DOMRect) =>
        r.width > 0 &&
        boxes.every(
            (b) =>
                r.left >= b.left - 0.5 &&
                r.right <= b.right + 0.5 &&
                r.top >= b.top - 0.5 &&
                r.bottom <= b.bottom + 0.5,
        );
    let out = "";
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const drawn = n.parentElement?.closest(".glyph-text")?.querySelector("svg");
        const text = n.textContent ?? "";
        for (let i = 0; i < text.length; i++) {
            if (/\s/.test(text[i])) {
                out += " ";
                continue;
            }
            let rect: DOMRect;
            if (drawn) rect = drawn.getBoundingClientRect();
            else {
                const range = document.createRange();
                range.setStart(n, i);
                range.setEnd(n, i + 1);
                rect = range.getBoundingClientRect();
            }
            if (inside(rect)) out += text[i];
        }
    }
    return out.replace(/\s+/g, " ").trim();
}

/**
 * Places where the prose of `root`, as drawn, runs words together: a sentence's end met by the
 * next sentence's first letter ("captured.Settings"), a comma or semicolon met by a letter, or
 * two words meeting at an element's edge ("Hold|Ctrl"). Boxes of their own (blocks, cells, flex
 * items, fields) part the text as a line break does; code, keys and paths read as one word.
 * Run in the page (also inside a test's own evaluate, as text).
 */
export function gluedWords(root: Element): string[] {
    const WORD = "code, kbd, pre, samp, .path";
    const BOX = "input, textarea, select, br";
    let text = "";
    const walk = (node: Node) => {
        if (node.nodeType === Node.TEXT_NODE) {
            text += (node.textContent ?? "").replace(/\s+/g, " ");
            return;
        }
        // A drawn symbol keeps its character beside the picture: the character is what is read.
        if (!(node instanceof Element) || node.matches("script, style, template, svg")) return;
        const own = getComputedStyle(node).display;
        if (own === "none") return;
        const parent = node.parentElement ? getComputedStyle(node.parentElement).display : "block";
        const edge = own.startsWith("inline") && !/flex|grid/.test(parent) && !node.matches(BOX) ? "|" : "\n";
        text += edge;
        if (node.matches(WORD)) text += "X";
        else node.childNodes.forEach(walk);
        text += edge;
    };
    walk(root);
    // What each rule finds, and whether it reads the element edges or the text without them.
    const rules: [RegExp, boolean][] = [
        [/\p{Ll}[.!?;:]\p{Lu}/gu, false], // a sentence run into the next
        [/\p{L}[,;]\p{L}/gu, false], // a comma or a semicolon with no space after it
        [/[\p{L}\p{N}]\|+\p{L}|\p{L}\|+\p{N}/gu, true], // two words meeting at an element's edge
    ];
    const found: string[] = [];
    for (const line of text.split("\n"))
        for (const [rule, edges] of rules) {
            const read = edges ? line : line.replace(/\|/g, "");
            for (const m of read.matchAll(rule))
                found.push(read.slice(Math.max(0, m.index - 25), m.index + m[0].length + 25).trim());
        }
    return found;
}

/**
 * Each drawn symbol inside a sentence (a paragraph, list item, table cell or hint paragraph) under
 * `root`: the sentence as written (each drawing given back its character), the sentence as a copy
 * of it gives it, and the words just around the symbol as written. Run in the page (also inside a
 * test's own evaluate, as text).
 */
export function drawnSymbolReadings(root: Element): { written: string; copied: string; around: string }[] {
    const asWritten = (el: Element) => {
        const copy = el.cloneNode(true) as Element;
        copy.querySelectorAll(".glyph-copy").forEach((c) => c.remove());
        copy.querySelectorAll("svg").forEach((d) =>
            d.replaceWith(d.closest("[data-glyph]")?.getAttribute("data-glyph") ?? "?"),
        );
        return (copy.textContent ?? "").replace(/\s+/g, " ").trim();
    };
    return Array.from(root.querySelectorAll("svg.glyph")).flatMap((svg) => {
        const block = svg.closest("p, li, td, th, .hint-p");
        if (!block || !root.contains(block)) return [];
        const glyph = svg.closest("[data-glyph]")?.getAttribute("data-glyph") ?? "?";
        const near = asWritten((svg.closest(".glyph-text") ?? svg).parentElement!);
        const at = near.indexOf(glyph);
        const selection = getSelection()!;
        selection.selectAllChildren(block);
        const copied = selection.toString().replace(/\s+/g, " ").trim();
        selection.removeAllRanges();
        return [{ written: asWritten(block), copied, around: near.slice(Math.max(0, at - 8), at + 9) }];
    });
}
