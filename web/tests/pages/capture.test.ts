import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { axeFindings, calls, emit, settle, shot, text, usePages } from "./harness";

const pages = usePages();
const VIEW = { viewport: { width: 960, height: 540 } };

/**
 * A shell that froze a 960 × 540 screen whose pixel (x, y) is (x mod 256, y mod 256,
 * (7x + 3y) mod 256), with the given frame description.
 */
function frozen(meta: Record<string, unknown>): string {
    const full = {
        width: 960,
        height: 540,
        scale: 1,
        windows: [],
        monitors: [{ index: 0, width: 960, height: 540, primary: true }],
        active: 0,
        quick: false,
        record: false,
        ...meta,
    };
    return `window.__zorvikPreset = (f) => {
        const meta = ${JSON.stringify(full)};
        f.answer("capture_frame_meta", (args) => {
            if (args.switchTo !== undefined) meta.active = args.switchTo;
            return meta;
        });
        f.answer("capture_frame_png", async () => {
            const c = new OffscreenCanvas(meta.width, meta.height);
            const img = new ImageData(meta.width, meta.height);
            for (let y = 0; y < meta.height; y++)
                for (let x = 0; x < meta.width; x++) {
                    const i = (y * meta.width + x) * 4;
                    img.data[i] = x % 256; img.data[i + 1] = y % 256; img.data[i + 2] = (7 * x + 3 * y) % 256; img.data[i + 3] = 255;
                }
            c.getContext("2d").putImageData(img, 0, 0);
            return (await c.convertToBlob({ type: "image/png" })).arrayBuffer();
        });
    };`;
}

/** Pixels of a base64 PNG that differ from the frozen screen's at offset (ox, oy), and its size. */
async function mismatches(page: Page, png: string, ox: number, oy: number) {
    return page.evaluate(
        async ([b64, ox, oy]) => {
            const bytes = Uint8Array.from(atob(b64 as string), (c) => c.charCodeAt(0));
            const bmp = await createImageBitmap(new Blob([bytes], { type: "image/png" }), {
                colorSpaceConversion: "none",
                premultiplyAlpha: "none",
            });
            const c = new OffscreenCanvas(bmp.width, bmp.height);
            const ctx = c.getContext("2d")!;
            ctx.drawImage(bmp, 0, 0);
            const d = ctx.getImageData(0, 0, bmp.width, bmp.height).data;
            let bad = 0;
            for (let y = 0; y < bmp.height; y++)
                for (let x = 0; x < bmp.width; x++) {
                    const i = (y * bmp.width + x) * 4;
                    const fx = x + (ox as number);
                    const fy = y + (oy as number);
                    if (d[i] !== fx % 256 || d[i + 1] !== fy % 256 || d[i + 2] !== (7 * fx + 3 * fy) % 256) bad++;
                }
            return { bad, width: bmp.width, height: bmp.height };
        },
        [png, ox, oy] as const,
    );
}

async function drag(page: Page, from: [number, number], to: [number, number]) {
    await page.mouse.move(...from);
    await page.mouse.down();
    await page.mouse.move(from[0] + 10, from[1] + 10, { steps: 2 });
    await page.mouse.move(...to, { steps: 4 });
    await page.mouse.up();
    await settle(page);
}

const callsOf = async (page: Page, cmd: string) => (await calls(page)).filter((c) => c.cmd === cmd);

describe("capture window", () => {
    it("saves a dragged region of the frozen screen at once in the quick flow, pixel for pixel", async () => {
        const page = await pages.open("#capture", {
            ...VIEW,
            before: frozen({
                quick: true,
                windows: [{ x: 600, y: 300, w: 200, h: 100, title: "Notes", maximized: false }],
            }),
        });
        await page.waitForSelector(".cap-select canvas.cap-fill");
        expect(await text(page, ".cap-help")).toBe(
            "Click a window or drag a region · Enter for the whole screen · Esc to cancel",
        );
        expect(await axeFindings(page)).toEqual([]);
        await page.mouse.move(650, 350);
        await settle(page);
        await shot(page, "capture-selector-hover");
        await drag(page, [100, 50], [300, 170]);
        const saves = await callsOf(page, "capture_save");
        expect(saves.length).toBe(1);
        expect(saves[0].args.sidecarJson).toBeUndefined();
        expect(await mismatches(page, saves[0].args.pngBase64 as string, 100, 50)).toEqual({
            bad: 0,
            width: 200,
            height: 120,
        });
        expect((await callsOf(page, "capture_done")).length).toBe(1);
    });

    it("opens the editor on a clicked window, draws, and saves the image with its sidecar", async () => {
        const page = await pages.open("#capture", {
            ...VIEW,
            before: frozen({ windows: [{ x: 600, y: 300, w: 200, h: 100, title: "Notes", maximized: false }] }),
        });
        await page.waitForSelector(".cap-select");
        await page.mouse.click(650, 350);
        await page.waitForSelector(".cap-edit");
        expect(await text(page, ".cap-dims")).toBe("200 × 100");
        expect(await page.$$eval(".cap-actions button", (b) => b.map((x) => x.textContent))).toEqual([
            "Reselect",
            "Copy",
            "Save",
            "Close",
        ]);
        const box = (await page.locator(".cap-canvas").boundingBox())!;
        const at = (x: number, y: number): [number, number] => [
            box.x + (x / 200) * box.width,
            box.y + (y / 100) * box.height,
        ];
        // An arrow with the starting tool, then a step marker.
        await drag(page, at(20, 20), at(120, 60));
        await page.click('button[title="Step number"]');
        await page.mouse.click(...at(160, 30));
        await settle(page);
        expect(await page.locator(".cap-history button:has-text('Undo')").isEnabled()).toBe(true);
        expect(await axeFindings(page)).toEqual([]);
        await shot(page, "capture-editor");
        await page.keyboard.press("Control+s");
        await settle(page);
        const saves = await callsOf(page, "capture_save");
        expect(saves.length).toBe(1);
        const sidecar = JSON.parse(saves[0].args.sidecarJson as string);
        expect(Object.keys(sidecar)).toEqual(["v", "base", "annotations"]);
        expect(sidecar.v).toBe(1);
        expect(sidecar.annotations.map((a: { kind: string }) => a.kind)).toEqual(["arrow", "step"]);
        expect(sidecar.annotations[1]).toMatchObject({ n: 1, color: "#e5484d", r: 18 });
        expect(await mismatches(page, sidecar.base, 600, 300)).toEqual({ bad: 0, width: 200, height: 100 });
        // The annotated image is the base with the drawing over it.
        expect((await mismatches(page, saves[0].args.pngBase64 as string, 600, 300)).bad).toBeGreaterThan(0);
        expect((await callsOf(page, "capture_done")).length).toBe(1);
    });

    it.each(["dark", "light"] as const)(
        "the %s theme: no surface marker, the root on the page colour, a checkered stage, the accent's Save",
        async (theme) => {
            const page = await pages.open("#capture", {
                ...VIEW,
                query: "&theme=" + theme,
                before: frozen({ annotations: [] }),
            });
            await page.waitForSelector(".cap-edit");
            const look = await page.evaluate(() => {
                const css = (sel: string) => getComputedStyle(document.querySelector(sel)!);
                const token = (name: string) => {
                    // A token's colour as the browser computes it, for comparing with used colours.
                    const probe = document.createElement("i");
                    probe.style.color = `var(${name})`;
                    document.body.append(probe);
                    const c = getComputedStyle(probe).color;
                    probe.remove();
                    return c;
                };
                const root = css(".cap-root");
                const stage = css(".cap-stage");
                const save = Array.from(document.querySelectorAll<HTMLElement>(".cap-actions button")).find(
                    (b) => b.textContent === "Save",
                )!;
                return {
                    theme: document.documentElement.getAttribute("data-theme"),
                    surface: document.body.getAttribute("data-surface"),
                    rootBg: root.backgroundColor,
                    appBg: token("--app-bg"),
                    select: root.userSelect,
                    padding: stage.padding,
                    tile: stage.backgroundSize,
                    stageBg: stage.backgroundColor,
                    g1: token("--g1"),
                    checkered: stage.backgroundImage.startsWith("conic-gradient(" + token("--g2")),
                    saveBg: getComputedStyle(save).backgroundColor,
                    sig: token("--sig"),
                    barBg: css(".cap-bar").backgroundColor,
                    cardBg: token("--card-bg"),
                    font: css(".cap-bar button").fontFamily,
                    pageFont: getComputedStyle(document.body).fontFamily,
                };
            });
            expect(look.theme).toBe("instrument-" + theme);
            expect(look.surface).toBeNull();
            expect(look.rootBg).toBe(look.appBg);
            expect(look.select).toBe("none");
            expect(look.padding).toBe("16px");
            expect(look.tile).toBe("24px 24px");
            expect(look.stageBg).toBe(look.g1);
            expect(look.checkered).toBe(true);
            expect(look.saveBg).toBe(look.sig);
            expect(look.barBg).toBe(look.cardBg);
            expect(look.font).toBe(look.pageFont);
            await shot(page, "capture-editor-" + theme);
        },
    );

    it("reopens a saved screenshot in the editor with its annotations and no reselect", async () => {
        const stored = [
            { kind: "rect", box: { x1: 10, y1: 10, x2: 300, y2: 200 }, color: "#0091ff", width: 6 },
            { kind: "text", x: 40, y: 240, text: "two\nlines", color: "#ffffff", size: 32 },
            { kind: "pixelate", box: { x1: 400, y1: 100, x2: 600, y2: 220 } },
        ];
        const page = await pages.open("#capture", { ...VIEW, before: frozen({ annotations: stored }) });
        await page.waitForSelector(".cap-edit");
        expect(await page.locator("button:has-text('Reselect')").count()).toBe(0);
        expect(await text(page, ".cap-dims")).toBe("960 × 540");
        await shot(page, "capture-reopened");
        await page.click("button:has-text('Save')");
        await settle(page);
        const sidecar = JSON.parse((await callsOf(page, "capture_save"))[0].args.sidecarJson as string);
        expect(sidecar.annotations).toEqual(stored);
        expect((await mismatches(page, sidecar.base, 0, 0)).bad).toBe(0);
    });

    it("hands the whole screen to the recorder on Enter and switches screens by digit", async () => {
        const page = await pages.open("#capture", {
            ...VIEW,
            before: frozen({
                record: true,
                monitors: [
                    { index: 0, width: 960, height: 540, primary: true },
                    { index: 1, width: 960, height: 540, primary: false },
                ],
            }),
        });
        await page.waitForSelector(".cap-record");
        expect(await text(page, ".cap-full")).toBe("Record screen 1 960 × 540");
        expect(await page.$$eval(".cap-screens button", (b) => b.map((x) => x.getAttribute("title")))).toEqual([
            "960 × 540 · primary",
            "960 × 540",
        ]);
        expect(await axeFindings(page)).toEqual([]);
        await page.keyboard.press("2");
        await page.waitForSelector(".cap-screens button.active:has-text('Screen 2')");
        expect((await callsOf(page, "capture_frame_meta")).map((c) => c.args)).toEqual([{}, { switchTo: 1 }]);
        await page.keyboard.press("Enter");
        await settle(page);
        expect((await callsOf(page, "record_region")).map((c) => c.args)).toEqual([
            { x: 0, y: 0, width: 960, height: 540 },
        ]);
        expect((await callsOf(page, "capture_done")).length).toBe(0);
    });

    it("shows the shell's refusal, closes on a click, and reloads on the next frame", async () => {
        const page = await pages.open("#capture", {
            ...VIEW,
            before: `window.__zorvikPreset = (f) => f.fail("capture_frame_meta", "no frame — the grab was cancelled");`,
        });
        await page.waitForSelector(".cap-message");
        expect(await text(page, ".cap-message p")).toBe("no frame — the grab was cancelled");
        expect(await axeFindings(page)).toEqual([]);
        await page.click(".cap-message");
        expect((await callsOf(page, "capture_done")).length).toBe(1);
        await emit(page, "capture://frame", null);
        expect((await callsOf(page, "capture_frame_meta")).length).toBe(2);
    });
});
