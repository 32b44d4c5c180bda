import { describe, expect, it } from "vitest";
import { barHeight, chartModel, fillWidth, medianOf, routeMedians, tipEdgeClass } from "../../src/library/charts";
import {
    capturesLine,
    deletedText,
    type Dictation,
    emptyLine,
    groupByDay,
    type HistoryEvent,
    libraryRows,
    noteStem,
    type RecordingsListing,
    statsLine,
} from "../../src/library/model";
import {
    formatBytes,
    isEmailAddress,
    libraryRevokeNotice,
    parseRecipients,
    readShareResult,
    shareAudienceText,
    type ShareRecord,
    shareStatus,
} from "../../src/library/share";
import {
    jobLabel,
    recordingPreview,
    recordingState,
    renameLabel,
    shareProgressLabel,
} from "../../src/library/captures";
import { recordingEntry } from "../recordings";
import { checkTeamName, memberPowers, teamChangeNotice } from "../../src/teams/model";

const dictation = (at: string, extra: Partial<Dictation> = {}): Dictation => ({
    at,
    text: "text " + at,
    route: "rules",
    app: "",
    audio_ms: 1000,
    total_ms: 100,
    ...extra,
});

const recording = recordingEntry;

const history = (entries: Dictation[], notes: HistoryEvent["notes"] = []): HistoryEvent => ({
    type: "history",
    path: "/h.jsonl",
    entries,
    notes,
    total_entries: entries.length,
    total_notes: notes.length,
});

describe("library rows", () => {
    const T = "2026-01-31T09:05:00Z";
    const listing: RecordingsListing = {
        dir: "/c",
        recordings_dir: "/c/rec",
        screenshots_dir: "/c/shots",
        recordings: [recording({ at: T, path: "/c/rec/standup.mp4", title: "editor tour", bytes: 1572864 })],
        screenshots: [
            { at: T, path: "/c/shots/grab.png", bytes: 1000, size_label: "", width: 1, height: 1, reeditable: false },
        ],
    };
    const h = history(
        [dictation(T, { app: "editor.exe" }), dictation("2026-02-01T10:00:00Z")],
        [{ at: T, path: "/n/a.md", text: "Buy milk", audio_secs: 1, chunks: 1, truncated: false }],
    );

    it("newest first; equal times keep dictation, note, recording, screenshot; nothing before the history", () => {
        expect(libraryRows(null, listing, "all", "").length).toBe(0);
        expect(libraryRows(h, listing, "all", "").map((r) => r.kind)).toEqual([
            "dictation",
            "dictation",
            "note",
            "recording",
            "screenshot",
        ]);
        expect(libraryRows(h, listing, "all", "")[0].at).toBe("2026-02-01T10:00:00Z");
    });

    it.each([
        ["EDIT", "all", ["dictation"]], // the app matches; a recording's title does not
        ["standup", "all", ["recording"]],
        ["milk", "dictation", []],
        ["", "note", ["note"]],
        ["", "shared", []],
    ] as const)("search %j under %s", (q, filter, kinds) => {
        expect(libraryRows(h, listing, filter, q).map((r) => r.kind)).toEqual(kinds);
    });

    it("groups by local day", () => {
        const rows = libraryRows(
            history([dictation("2026-02-01T10:00:00Z"), dictation("2026-02-01T11:00:00Z"), dictation("bad")]),
            null,
            "all",
            "",
        );
        const groups = groupByDay(rows, new Date("2027-01-01T12:00:00Z"));
        expect(groups.map((g) => g.rows.length)).toEqual([1, 2]);
        expect(groups[0].heading).toBe("bad");
    });

    it("empty-state lines follow the filter, the search and the chords", () => {
        expect(emptyLine("all", "  x ", "", "")).toBe("Nothing here matches “x”.");
        expect(emptyLine("shared", "x", "", "")).toBeNull();
        expect(emptyLine("recording", "", "Ctrl+Win+V", "")).toBe(
            "No screen recordings yet. Press Ctrl+Win+V to record one, and the same chord again to stop.",
        );
    });
});

describe("summary and outcome lines", () => {
    const stats = (extra: object) => ({
        dictations: 0,
        notes: 0,
        words: 0,
        audio_ms: 0,
        note_audio_secs: 0,
        median_total_ms: 0,
        ...extra,
    });
    it.each([
        [{ notes: 3 }, "0 dictations · 3 notes"],
        [{ dictations: 1, audio_ms: 89600 }, "1 dictation · 90 s of audio"],
        [{ dictations: 2, audio_ms: 90000 }, "2 dictations · 2 min of audio"],
        [{ dictations: 2, words: 12345, median_total_ms: 512 }, "2 dictations · 12,345 words · median 512 ms"],
        [{}, null],
    ])("stats %j", (s, line) => {
        expect(statsLine(stats(s))).toBe(line);
    });

    it("captures line", () => {
        const l = { dir: "", recordings_dir: "", screenshots_dir: "", recordings: [], screenshots: [] };
        expect(capturesLine(l)).toBe("Screen recordings and screenshots land in");
        expect(capturesLine({ ...l, recordings: [recording({ bytes: 1572864 })] })).toBe("1 screen recording (1.5 MB)");
    });

    it.each([
        [{ what: "history", count: 120 }, "Cleared 120 dictations from the history."],
        [{ what: "note", recycled: false }, "Deleted that note. It could not be recycled, so it is gone for good."],
        [{ what: "notes", count: 0, failed: 2 }, "Deleted 0 notes. 2 files could not be deleted."],
        [{ what: "notes", count: 1, failed: 0, recycled: true }, "Deleted 1 note to the trash."],
        [{ what: "other" }, null],
    ])("deleted %j", (e, line) => {
        expect(deletedText(e)).toBe(line);
    });

    it("a note's stem drops its folder and its .md in any case", () => {
        expect(noteStem("C:\\notes\\Buy milk.MD")).toBe("Buy milk");
        expect(noteStem("/n/x.md.txt")).toBe("x.md.txt");
    });
});

describe("charts", () => {
    it("medians, heights and widths", () => {
        expect([medianOf([]), medianOf([3, 1, 2]), medianOf([805, 800])]).toEqual([0, 2, 802]);
        expect([barHeight(0, 0), barHeight(1, 1000), barHeight(500, 1000)]).toEqual([2, 2, 31]);
        expect([fillWidth(5, 0), fillWidth(120, 1000), fillWidth(0, 10)]).toEqual([2, 12, 2]);
        expect([0, 1, 2, 8, 9].map((i) => tipEdgeClass(i, 10))).toEqual([
            " hc-tip-start",
            " hc-tip-start",
            "",
            "",
            " hc-tip-end",
        ]);
    });

    it("routes slowest first, the empty route as unrecorded", () => {
        const e = [
            dictation("a", { route: "llm", total_ms: 900 }),
            dictation("b", { route: "rules", total_ms: 120 }),
            dictation("c", { route: "llm", total_ms: 1100 }),
            dictation("d", { route: "", total_ms: 120 }),
        ];
        expect(routeMedians(e)).toEqual([
            { route: "llm", count: 2, median: 1000 },
            { route: "rules", count: 1, median: 120 },
            { route: "unrecorded", count: 1, median: 120 },
        ]);
    });

    it("draws the last 40 of 63, counts all of them per route, nothing for one", () => {
        const many = Array.from({ length: 63 }, (_, i) =>
            dictation(`2026-02-01T10:${String(i).padStart(2, "0")}:00Z`, { audio_ms: i }),
        );
        const m = chartModel(many)!;
        expect(m.bars.length).toBe(40);
        expect(m.bars[0].audio_ms).toBe(23);
        expect(m.groups[0].count).toBe(63);
        expect(chartModel(many.slice(0, 1))).toBeNull();
    });
});

describe("share helpers", () => {
    it.each([
        [0, "1 KB"],
        [1536, "2 KB"],
        [1048576, "1.0 MB"],
        [1073741824, "1.0 GB"],
    ])("formatBytes(%d)", (n, t) => expect(formatBytes(n)).toBe(t));

    it.each([
        ["a@b.co", true],
        [" a@b.co ", true],
        ["a@b", false],
        ["a@b..co", false],
        ["a@b.co.", false],
        ["a b@c.de", false],
    ])("isEmailAddress(%j)", (t, ok) => expect(isEmailAddress(t)).toBe(ok));

    it("parses a pasted list once each, in order", () => {
        expect(parseRecipients('Ann <ann@x.org>, BOB@x.org;\n"bob@X.org" cy@x.org.')).toEqual([
            "Ann",
            "ann@x.org",
            "BOB@x.org",
            "cy@x.org",
        ]);
    });

    const rec = (extra: Partial<ShareRecord>): ShareRecord => ({
        id: "s",
        kind: "note",
        title: null,
        bytes: 0,
        expires_at: "2026-01-02T00:00:00Z",
        published_at: "2026-01-01T00:00:00Z",
        revoked_at: null,
        visibility: "link",
        organization_id: null,
        recipients: [],
        ...extra,
    });
    it("status and audience", () => {
        const now = new Date("2026-01-05T00:00:00Z");
        expect(shareStatus(rec({ published_at: null }), now).label).toBe("never finished");
        expect(shareStatus(rec({ revoked_at: "x", published_at: null }), now).label).toBe("revoked");
        expect(shareStatus(rec({}), now)).toEqual({ label: "expired", live: false });
        expect(shareStatus(rec({ expires_at: "soon" }), now).live).toBe(true);
        const people = [
            { email: "a", first_seen_at: "x" },
            { email: "b", first_seen_at: null },
            { email: "c", first_seen_at: null },
        ];
        expect(shareAudienceText(rec({ visibility: "invited", recipients: people }))).toBe("3 people · 1 opened");
        expect(shareAudienceText(rec({ visibility: "team" }))).toBe("team · that team is gone");
    });

    it("a ready share tells of the images that travelled and the one that could not", () => {
        const r = readShareResult(
            { outcome: "ready", id: "i", url: "u", expires_at: "", rewritten: 2, missing: 1, visibility: "link" },
            null,
            null,
        );
        expect(r.link?.detail).toMatch(
            / 2 images travelled with it\. 1 image could not be uploaded, so the note names it without a picture\.$/,
        );
        expect(
            readShareResult({ outcome: "unauthorized", detail: "expired" }, "environment", "managed").notice?.text,
        ).toMatch(/^This machine cannot share: ZORVIK_CLEANUP_TOKEN/);
    });

    it("only a share the service no longer knows is reported as already gone", () => {
        expect(libraryRevokeNotice({ outcome: "gone", id: "x" })).toEqual({
            tone: "note",
            text: "Those files are deleted.",
        });
        expect(libraryRevokeNotice({ outcome: "not_found" })?.text).toBe("That share was already gone.");
        for (const outcome of ["refused", "unreachable", "unauthorized"])
            expect(libraryRevokeNotice({ outcome, detail: "why" })).toEqual({ tone: "warn", text: "why" });
        expect(libraryRevokeNotice({ outcome: "no_account" })?.text).toBe("There is no account on this machine.");
    });
});

describe("team rules", () => {
    it("names", () => {
        expect(checkTeamName(" a ")).toBe("A team's name needs at least two characters.");
        expect(checkTeamName("x".repeat(81))).toBe("A team's name can be at most eighty characters.");
        expect(checkTeamName("ab")).toBeNull();
    });

    const m = (role: string) => ({ account_id: role, email: role + "@x.org", role, mine: false });
    it.each([
        ["owner", "member", false, ["owner", "admin", "member"], true, false],
        ["owner", "owner", true, [], false, false],
        ["admin", "admin", false, ["admin", "member"], false, false],
        ["admin", "member", false, ["admin", "member"], true, false],
        ["admin", "owner", false, [], false, false],
        ["admin", "admin", true, [], false, true],
        ["member", "member", true, [], false, true],
        ["member", "admin", false, [], false, false],
    ])("a %s sees a %s (self %s)", (mine, theirs, self, roles, canRemove, canLeave) => {
        expect(memberPowers(mine, m(theirs), self)).toEqual({ roles, canRemove, canLeave });
    });

    it("change notices", () => {
        expect(teamChangeNotice("rename_team", { outcome: "ok" })).toBeNull();
        expect(teamChangeNotice("x", { outcome: "forbidden", detail: "No." })?.text).toBe(
            "No. Refresh the panel — your role in this team may have changed since it was drawn.",
        );
        expect(teamChangeNotice("x", { outcome: "conflict", detail: "taken" })).toEqual({
            tone: "warn",
            text: "taken",
        });
    });
});

describe("recording cards", () => {
    it.each([
        ["a job wins over everything", { transcript: "/a.transcript.md", summary: "s" }, true, "working"],
        ["sound lost, with the shell's reason", { audio: false, summary_reason: "lost it" }, false, "audio-lost"],
        ["no microphone", { audio: false }, false, "no-audio"],
        ["transcript and summary", { transcript: "/t.md", summary: "All good." }, false, "summarised"],
        ["nothing said", { transcript: "/t.md", turns: 0 }, false, "no-speech"],
        ["turns unknown", { transcript: "/t.md", turns: null }, false, "unsummarised"],
        [
            "a transcript without sound beside it",
            { audio: false, transcript: "/t.md", turns: 3 },
            false,
            "unsummarised",
        ],
        ["sound, no transcript yet", {}, false, "untranscribed"],
    ] as const)("%s", (_, extra, working, kind) => {
        const job = working ? { phase: "transcribing" as const, done: 0, total: 0 } : undefined;
        expect(recordingState(recording(extra), job).kind).toBe(kind);
    });

    it("an unsummarised recording says why, or that nothing was written yet", () => {
        expect(
            recordingState(recording({ transcript: "/t.md", summary_reason: "The model was busy." }), undefined),
        ).toEqual({
            kind: "unsummarised",
            reason: "The model was busy.",
        });
        expect(recordingState(recording({ transcript: "/t.md" }), undefined)).toEqual({
            kind: "unsummarised",
            reason: "No summary has been written for this recording yet.",
        });
    });

    it.each([
        [{ phase: "transcribing", done: 57, total: 57 }, "Transcribing… 99%"],
        [{ phase: "transcribing", done: 3, total: 0 }, "Transcribing…"],
        [{ phase: "transcribing", done: 1, total: 3 }, "Transcribing… 33%"],
        [{ phase: "summarising", done: 0, total: 9 }, "Writing the summary…"],
    ] as const)("job %j", (job, label) => {
        expect(jobLabel(job)).toBe(label);
    });

    it.each([
        [null, "Sharing…"],
        [{ sent: 0, total: 0 }, "Sharing…"],
        [{ sent: 10, total: 10 }, "Uploading 99%"],
        [{ sent: 1, total: 8 }, "Uploading 12%"],
    ] as const)("share progress %j", (p, label) => {
        expect(shareProgressLabel(p)).toBe(label);
    });

    it("previews and the rename label", () => {
        expect(recordingPreview(recording())).toBe("48.2 MB, 3:07");
        expect(recordingPreview(recording({ duration_label: null }))).toBe("48.2 MB");
        expect(renameLabel("x".repeat(45))).toBe("What this recording is called");
        expect(renameLabel("x".repeat(46))).toBe("What this recording is called — 14 characters left");
    });
});
