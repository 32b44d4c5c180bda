// Canvas drawing of the capture window: the selector's veil and label, the annotations, and the
// PNG exports. All sizes are frame pixels.
import { type Annotation, type Box, type Highlight, type Measure, normaliseBox, plateText, platePlace } from "./model";

/** The frozen frame, decoded once and drawn as often as needed. */
export type Frame = HTMLImageElement;

/**
 * Decodes PNG bytes into an image kept exactly as stored (the encoder writes no colour profile).
 * A data address decodes in the page's own process, where a blob first travels to another one.
 */
export async function decodeFrame(bytes: ArrayBuffer | Uint8Array): Promise<Frame> {
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    let bin = "";
    for (let i = 0; i < b.length; i += 0x8000) bin += String.fromCharCode(...b.subarray(i, i + 0x8000));
    const img = new Image();
    img.src = "data:image/png;base64," + btoa(bin);
    await img.decode();
    return img;
}

export function drawSelector(
    ctx: CanvasRenderingContext2D,
    image: CanvasImageSource,
    width: number,
    height: number,
    scale: number,
    hl: Highlight | null,
): void {
    ctx.clearRect(0, 0, width, height);
    ctx.drawImage(image, 0, 0, width, height);
    ctx.fillStyle = "rgba(0,0,0,0.45)";
    if (!hl) {
        ctx.fillRect(0, 0, width, height);
        return;
    }
    const b = hl.box;
    ctx.fillRect(0, 0, width, b.y1);
    ctx.fillRect(0, b.y2, width, height - b.y2);
    ctx.fillRect(0, b.y1, b.x1, b.y2 - b.y1);
    ctx.fillRect(b.x2, b.y1, width - b.x2, b.y2 - b.y1);
    ctx.strokeStyle = "#0091ff";
    ctx.lineWidth = Math.max(2, 2 * scale);
    ctx.strokeRect(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
    const text = plateText(hl);
    ctx.font = `${14 * scale}px system-ui, sans-serif`;
    const m = 6 * scale;
    const H = 22 * scale;
    const pw = ctx.measureText(text).width + 2 * m;
    const at = platePlace(b, pw, width, scale);
    ctx.fillStyle = "rgba(0,0,0,0.75)";
    ctx.fillRect(at.x, at.y, pw, H);
    ctx.fillStyle = "#fff";
    ctx.fillText(text, at.x + m, at.y + H - 7 * scale);
}

function line(ctx: CanvasRenderingContext2D, points: number[]): void {
    ctx.beginPath();
    ctx.moveTo(points[0], points[1]);
    if (points.length <= 2) ctx.lineTo(points[0] + 0.01, points[1]);
    for (let i = 2; i + 1 < points.length; i += 2) ctx.lineTo(points[i], points[i + 1]);
    ctx.stroke();
}

function drawOne(ctx: CanvasRenderingContext2D, a: Annotation, image: CanvasImageSource, crop: Box): void {
    ctx.save();
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    switch (a.kind) {
        case "rect": {
            const b = normaliseBox(a.box);
            ctx.strokeStyle = a.color;
            ctx.lineWidth = a.width;
            ctx.strokeRect(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
            break;
        }
        case "ellipse": {
            const b = normaliseBox(a.box);
            const rx = Math.max(1, (b.x2 - b.x1) / 2);
            const ry = Math.max(1, (b.y2 - b.y1) / 2);
            ctx.strokeStyle = a.color;
            ctx.lineWidth = a.width;
            ctx.beginPath();
            ctx.ellipse((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, rx, ry, 0, 0, Math.PI * 2);
            ctx.stroke();
            break;
        }
        case "arrow": {
            const { x1, y1, x2, y2 } = a.box;
            const th = Math.atan2(y2 - y1, x2 - x1);
            const L = Math.max(10, a.width * 3.5);
            ctx.strokeStyle = a.color;
            ctx.fillStyle = a.color;
            ctx.lineWidth = a.width;
            ctx.beginPath();
            ctx.moveTo(x1, y1);
            ctx.lineTo(x2 - 0.6 * L * Math.cos(th), y2 - 0.6 * L * Math.sin(th));
            ctx.stroke();
            ctx.beginPath();
            ctx.moveTo(x2, y2);
            ctx.lineTo(x2 - L * Math.cos(th - Math.PI / 6), y2 - L * Math.sin(th - Math.PI / 6));
            ctx.lineTo(x2 - L * Math.cos(th + Math.PI / 6), y2 - L * Math.sin(th + Math.PI / 6));
            ctx.closePath();
            ctx.fill();
            break;
        }
        case "pen":
        case "highlight":
            ctx.strokeStyle = a.color;
            ctx.lineWidth = a.kind === "highlight" ? a.width * 4 : a.width;
            if (a.kind === "highlight") ctx.globalAlpha = 0.35;
            line(ctx, a.points);
            break;
        case "text": {
            ctx.font = `600 ${a.size}px system-ui, sans-serif`;
            ctx.textBaseline = "top";
            ctx.lineWidth = Math.max(1, a.size / 20);
            ctx.strokeStyle = a.color === "#ffffff" ? "rgba(0,0,0,0.7)" : "rgba(255,255,255,0.7)";
            ctx.fillStyle = a.color;
            a.text.split("\n").forEach((l, i) => {
                const y = a.y + i * a.size * 1.25;
                ctx.strokeText(l, a.x, y);
                ctx.fillText(l, a.x, y);
            });
            break;
        }
        case "pixelate": {
            const b = normaliseBox(a.box);
            const w = Math.max(1, b.x2 - b.x1);
            const h = Math.max(1, b.y2 - b.y1);
            const sw = Math.max(1, Math.round(w / 14));
            const sh = Math.max(1, Math.round(h / 14));
            const small = document.createElement("canvas");
            small.width = sw;
            small.height = sh;
            const s = small.getContext("2d")!;
            s.imageSmoothingEnabled = true;
            s.drawImage(image, crop.x1 + b.x1, crop.y1 + b.y1, w, h, 0, 0, sw, sh);
            ctx.imageSmoothingEnabled = false;
            ctx.drawImage(small, 0, 0, sw, sh, b.x1, b.y1, w, h);
            break;
        }
        case "step": {
            ctx.beginPath();
            ctx.arc(a.x, a.y, a.r, 0, Math.PI * 2);
            ctx.fillStyle = a.color;
            ctx.fill();
            ctx.strokeStyle = "rgba(255,255,255,0.9)";
            ctx.lineWidth = Math.max(2, a.r / 6);
            ctx.stroke();
            ctx.font = `700 ${a.r * 1.1}px system-ui, sans-serif`;
            ctx.textAlign = "center";
            ctx.textBaseline = "middle";
            ctx.fillStyle = a.color === "#ffffff" ? "#111" : "#fff";
            ctx.fillText(String(a.n), a.x, a.y + 1);
            break;
        }
    }
    ctx.restore();
}

/** The crop of the frozen image with the annotations over it, in list order. */
export function renderAnnotations(
    ctx: CanvasRenderingContext2D,
    image: CanvasImageSource,
    crop: Box,
    W: number,
    H: number,
    list: Annotation[],
): void {
    // Whole frame pixels: the crop is copied, never resampled.
    const at = { x1: Math.round(crop.x1), y1: Math.round(crop.y1), x2: 0, y2: 0 };
    ctx.clearRect(0, 0, W, H);
    ctx.drawImage(image, at.x1, at.y1, W, H, 0, 0, W, H);
    for (const a of list) drawOne(ctx, a, image, at);
}

/** PNG base64 (no data-URL header) of a W × H canvas drawn by `paint`. */
export function exportPng(W: number, H: number, paint: (ctx: CanvasRenderingContext2D) => void): string {
    const c = document.createElement("canvas");
    c.width = W;
    c.height = H;
    paint(c.getContext("2d")!);
    const url = c.toDataURL("image/png");
    return url.slice(url.indexOf(",") + 1);
}

let measureCtx: CanvasRenderingContext2D | null | undefined;
/** One off-screen context shared by every text measure; the estimate without one. */
export const canvasMeasure: Measure = (l, size) => {
    if (measureCtx === undefined) measureCtx = document.createElement("canvas").getContext("2d");
    if (!measureCtx) return l.length * size * 0.55;
    measureCtx.font = `600 ${size}px system-ui, sans-serif`;
    return measureCtx.measureText(l).width;
};
