// Which characters a bundled font file really holds: the code points its character map gives a
// glyph. A face's declared unicode-range only says when the browser tries the file, not that the
// file can draw the character.
import { readFileSync } from "node:fs";
import { brotliDecompressSync } from "node:zlib";

const KNOWN_TAGS = [
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep", "CFF ",
    "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS",
    "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt", "avar", "bdat", "bloc",
    "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar", "mort", "morx", "opbd", "prop",
    "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill",
]; // prettier-ignore

function base128(buf: Buffer, at: { pos: number }): number {
    let v = 0;
    for (let i = 0; i < 5; i++) {
        const b = buf[at.pos++];
        v = v * 128 + (b & 0x7f);
        if ((b & 0x80) === 0) return v;
    }
    throw new Error("bad UIntBase128");
}

/** The raw "cmap" table of a WOFF2 file. */
function woff2Cmap(file: Buffer): Buffer {
    if (file.toString("latin1", 0, 4) !== "wOF2") throw new Error("not a WOFF2 file");
    const numTables = file.readUInt16BE(12);
    const compressedSize = file.readUInt32BE(20);
    const at = { pos: 48 };
    let offset = 0;
    let cmap: { offset: number; length: number } | null = null;
    for (let i = 0; i < numTables; i++) {
        const flags = file[at.pos++];
        let tag: string;
        if ((flags & 0x3f) === 0x3f) {
            tag = file.toString("latin1", at.pos, at.pos + 4);
            at.pos += 4;
        } else tag = KNOWN_TAGS[flags & 0x3f];
        const version = flags >> 6;
        const origLength = base128(file, at);
        // glyf and loca are transformed at version 0; every other table at any other version.
        const transformed = tag === "glyf" || tag === "loca" ? version === 0 : version !== 0;
        const length = transformed ? base128(file, at) : origLength;
        if (tag === "cmap") cmap = { offset, length };
        offset += length;
    }
    if (!cmap) throw new Error("no cmap table");
    const data = brotliDecompressSync(file.subarray(at.pos, at.pos + compressedSize));
    return data.subarray(cmap.offset, cmap.offset + cmap.length);
}

/** Code points with a glyph in a cmap table (formats 4 and 12, the Unicode subtables). */
function cmapCodePoints(cmap: Buffer): Set<number> {
    const out = new Set<number>();
    const n = cmap.readUInt16BE(2);
    for (let i = 0; i < n; i++) {
        const platform = cmap.readUInt16BE(4 + i * 8);
        const encoding = cmap.readUInt16BE(6 + i * 8);
        if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
        const t = cmap.subarray(cmap.readUInt32BE(8 + i * 8));
        const format = t.readUInt16BE(0);
        if (format === 4) {
            const segs = t.readUInt16BE(6) / 2;
            const ends = 14;
            const starts = ends + segs * 2 + 2;
            const deltas = starts + segs * 2;
            const ranges = deltas + segs * 2;
            for (let s = 0; s < segs; s++) {
                const end = t.readUInt16BE(ends + s * 2);
                const start = t.readUInt16BE(starts + s * 2);
                const delta = t.readUInt16BE(deltas + s * 2);
                const range = t.readUInt16BE(ranges + s * 2);
                for (let c = start; c <= end && c !== 0xffff; c++) {
                    let glyph: number;
                    if (range === 0) glyph = (c + delta) & 0xffff;
                    else {
                        const g = t.readUInt16BE(ranges + s * 2 + range + (c - start) * 2);
                        glyph = g === 0 ? 0 : (g + delta) & 0xffff;
                    }
                    if (glyph !== 0) out.add(c);
                }
            }
        } else if (format === 12) {
            const groups = t.readUInt32BE(12);
            for (let g = 0; g < groups; g++) {
                const start = t.readUInt32BE(16 + g * 12);
                const end = t.readUInt32BE(20 + g * 12);
                for (let c = start; c <= end; c++) out.add(c);
            }
        }
    }
    return out;
}

const cache = new Map<string, Set<number>>();

/** The code points a WOFF2 font file can draw. */
export function fontCodePoints(path: string): Set<number> {
    let set = cache.get(path);
    if (!set) {
        set = cmapCodePoints(woff2Cmap(readFileSync(path)));
        cache.set(path, set);
    }
    return set;
}
