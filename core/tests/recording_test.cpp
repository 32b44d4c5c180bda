// Recording sidecars, chapters and the text helpers of titles and notes, on small fixtures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recording/chapters.h"
#include "recording/notes.h"
#include "recording/sidecar.h"
#include "recording/titles.h"
#include "recording/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace zorvik::recording;
using zorvik::test_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

TranscriptTurn turn(double t0, double t1, std::string text = "words") { return {"me", t0, t1, std::move(text)}; }

// Turns every `step` seconds from `from` to `to`, each lasting `len`.
std::vector<TranscriptTurn> steady(double from, double to, double step = 1.0, double len = 1.0) {
    std::vector<TranscriptTurn> out;
    for (double t = from; t + len <= to + 1e-9; t += step) out.push_back(turn(t, t + len));
    return out;
}

std::vector<std::uint64_t> starts(const std::vector<Chapter>& cs, const std::vector<TranscriptTurn>& turns) {
    std::vector<std::uint64_t> out;
    for (const Chapter& c : cs) out.push_back(static_cast<std::uint64_t>(turns[c.first_turn].t0));
    return out;
}

}  // namespace

TEST(RecordingSidecar, NamesFollowTheRecordingsStem) {
    EXPECT_EQ(sidecar_path("/r/2026-03-02T14-05-09.mp4", "notes.json"), fs::path("/r/2026-03-02T14-05-09.notes.json"));
    EXPECT_EQ(sidecar_path("/r/take", "transcript.md"), fs::path("/r/take.transcript.md"));
    EXPECT_EQ(sidecar_path("/r/a.b.mkv", "transcript.jsonl"), fs::path("/r/a.b.transcript.jsonl"));
    EXPECT_EQ(sidecar_path("/r/", "notes.json"), fs::path("/r/.notes.json"));
}

TEST(RecordingSidecar, WritesEveryMemberInOrderAndReadsItBack) {
    TempDir dir;
    const fs::path rec = dir.path() / "2026-03-01T14-05-09.mp4";
    EXPECT_EQ(notes_json_text(Notes{}),
              "{\n  \"v\": 0,\n  \"title\": \"\",\n  \"summary\": \"\",\n  \"summary_reason\": \"\",\n"
              "  \"audio_secs\": 0,\n  \"turns\": 0,\n  \"chapters\": 0,\n  \"titles_backend\": \"\",\n"
              "  \"notes_backend\": \"\",\n  \"generated_at\": \"\",\n  \"renamed\": false\n}\n");
    Notes n;
    n.v = 1;
    n.title = "Tuning \"the\" index";
    n.summary = "Line\nbreak";
    n.audio_secs = 95.25;
    n.turns = 12;
    n.chapters = 2;
    n.titles_backend = "heuristic (first sentence)";
    n.generated_at = "2026-03-01T14-05-09Z";
    n.renamed = true;
    ASSERT_TRUE(write_notes_meta(rec, n));
    EXPECT_FALSE(fs::exists(dir.path() / "2026-03-01T14-05-09.notes.json.tmp"));
    auto back = read_notes_meta(rec);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(notes_json_text(*back), notes_json_text(n));
    EXPECT_EQ(back->audio_secs, 95.25);
}

TEST(RecordingSidecar, ReadsPartialRecordsAndRefusesWhatItCannotUnderstand) {
    TempDir dir;
    const fs::path rec = dir.path() / "a.mp4";
    auto absent = read_notes_meta(rec);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->v, 0u);

    // The recorder's reduced file when the audio was lost.
    dir.write("a.notes.json", R"({"v":1,"summary_reason":"the audio track was lost","other":[1]})");
    auto reduced = read_notes_meta(rec);
    ASSERT_TRUE(reduced) << reduced.error().display();
    EXPECT_EQ(reduced->v, 1u);
    EXPECT_EQ(reduced->summary_reason, "the audio track was lost");
    EXPECT_EQ(reduced->turns, 0u);
    EXPECT_FALSE(reduced->renamed);

    const std::string refusal =
        display_path(dir.path() / "a.notes.json") +
        " is there but is not readable notes — refusing rather than overwriting whatever it holds";
    for (std::string bad : {R"({"v":1,"v":1})", R"({"turns":-1})", R"({"turns":1.5})", R"({"title":null})",
                            R"({"renamed":"yes"})", "not json", R"({"v":1} x)", "[1]"}) {
        dir.write("a.notes.json", bad);
        auto r = read_notes_meta(rec);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().display().starts_with(refusal + ": ")) << r.error().display();
        EXPECT_EQ(slurp(dir.path() / "a.notes.json"), bad);
    }
}

TEST(RecordingSidecar, AnUnopenableSidecarIsRefusedAndLeftAsItIs) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
    TempDir dir;
    const fs::path rec = dir.path() / "a.mp4";
    const fs::path side = dir.write("a.notes.json", R"({"v":1,"title":"Mine"})");
    fs::permissions(side, fs::perms::none);
    auto r = read_notes_meta(rec);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().display().starts_with(display_path(side) + " is there but could not be read ("))
        << r.error().display();
    fs::permissions(side, fs::perms::owner_all);
    EXPECT_EQ(slurp(side), R"({"v":1,"title":"Mine"})");
}

TEST(RecordingSidecar, AFolderInThePathOfTheSidecarIsRefusedNotReplaced) {
    TempDir dir;
    const fs::path rec = dir.path() / "a.mp4";
    fs::create_directories(dir.path() / "a.notes.json" / "inside");
    auto read = read_notes_meta(rec);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), display_path(dir.path() / "a.notes.json") +
                                          " is there but could not be read (Is a directory) — refusing rather than "
                                          "overwriting whatever it holds");
    auto w = write_notes_meta(rec, Notes{});
    ASSERT_FALSE(w);
    EXPECT_TRUE(w.error().display().starts_with("failed to write " + display_path(dir.path() / "a.notes.json") + " ("))
        << w.error().display();
    EXPECT_FALSE(fs::exists(dir.path() / "a.notes.json.tmp"));
    EXPECT_TRUE(fs::exists(dir.path() / "a.notes.json" / "inside"));
}

TEST(RecordingSidecar, ALeftoverTemporaryFileIsReplacedNeverWrittenThrough) {
    TempDir dir;
    const fs::path rec = dir.path() / "a.mp4";
    const fs::path victim = dir.write("elsewhere.txt", "keep me");
    fs::create_symlink(victim, dir.path() / "a.notes.json.tmp");
    Notes n;
    n.title = "T";
    ASSERT_TRUE(write_notes_meta(rec, n));
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_EQ(read_notes_meta(rec)->title, "T");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "a.notes.json.tmp")));
}

TEST(RecordingSidecar, APipeInPlaceOfTheSidecarIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path pipe = dir.path() / "a.notes.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto r = read_notes_meta(dir.path() / "a.mp4");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), display_path(pipe) +
                                       " is there but could not be read (not a regular file) — refusing rather than "
                                       "overwriting whatever it holds");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(Chapters, SplitAtTheLongestPausesThatLeaveBothSidesLongEnough) {
    struct Case {
        const char* name;
        std::vector<TranscriptTurn> turns;
        std::vector<std::uint64_t> starts;
    };
    auto join = [](std::vector<std::vector<TranscriptTurn>> parts) {
        std::vector<TranscriptTurn> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases{
        {"one pause, both sides long enough", join({steady(0, 50), steady(53, 100)}), {0, 53}},
        {"one pause too near the start", join({steady(0, 30), steady(33, 100)}), {}},
        {"too short a span", join({steady(0, 40), steady(45, 89)}), {}},
        {"no pause long enough", steady(0, 200, 1.0, 0.9), {}},
        {"target 5, a pause 9 s after another is refused",
         join({steady(0, 100), steady(105, 300), steady(304, 311), steady(314, 600)}),
         {0, 105, 304}},
        {"equal pauses: the earlier wins", join({steady(0, 60), steady(63, 120), steady(123, 180)}), {0, 63}},
    };
    for (const Case& c : cases) {
        const std::vector<Chapter> got = build_chapters(c.turns);
        EXPECT_EQ(starts(got, c.turns), c.starts) << c.name;
        std::uint64_t next = 0;
        for (const Chapter& ch : got) {
            EXPECT_EQ(ch.first_turn, next) << c.name;
            EXPECT_GE(ch.turns, 1u);
            EXPECT_EQ(ch.t0, c.turns[ch.first_turn].t0);
            EXPECT_EQ(ch.t1, c.turns[ch.first_turn + ch.turns - 1].t1);
            next += ch.turns;
        }
        if (!got.empty()) { EXPECT_EQ(next, c.turns.size()) << c.name; }
    }
}

TEST(Chapters, TheTargetCountIsCappedAtTwenty) {
    // 60 minutes with a pause every 100 s: 30 by span, 20 at most.
    std::vector<TranscriptTurn> turns;
    for (int i = 0; i < 36; ++i) {
        auto block = steady(i * 100.0, i * 100.0 + 95);
        turns.insert(turns.end(), block.begin(), block.end());
    }
    EXPECT_EQ(build_chapters(turns).size(), 20u);
    EXPECT_TRUE(build_chapters({}).empty());
}

TEST(Chapters, HeuristicTitlesTakeTheFirstSentenceOfFourWords) {
    struct Case {
        std::vector<std::string> texts;
        std::string title;
    };
    const std::string long_sentence =
        "Here we configure the replication lag alarms, for every region: and then some more words follow.";
    const std::vector<Case> cases{
        {{"OK.", "Now let us look at the billing tables. Then more."}, "Now let us look at the billing tables"},
        {{"Yes. Right."}, "Yes"},
        {{"Is this the right way to do it?"}, "Is this the right way to do it?"},
        {{"Wait... this is e.g. the thing we want."}, "the thing we want"},
        {{"  spaced\n  out   words without a mark  "}, "spaced out words without a mark"},
        {{long_sentence}, "Here we configure the replication lag alarms, for every…"},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        std::vector<TranscriptTurn> turns;
        for (const std::string& t : c.texts) turns.push_back(turn(0, 1, t));
        EXPECT_EQ(heuristic_chapter_title(turns), c.title) << c.texts.front();
    }
    EXPECT_EQ(shorten_title("Deploying —"), "Deploying");
    EXPECT_EQ(render_chapter_list({Chapter{250, 300, "Setup", 0, 1}, Chapter{3725, 3800, "End", 1, 1}}),
              "- [00:04:10] Setup\n- [01:02:05] End\n");
}

TEST(ChapterTitles, NumberedRepliesAreReadStrictly) {
    using Titles = std::optional<std::vector<std::string>>;
    const std::string seventy_five("Walking through the deployment pipeline and every stage of its configuration");
    struct Case {
        std::string reply;
        std::size_t n;
        Titles want;
    };
    const std::vector<Case> cases{
        {"Here are the titles:\n1. Setup\n2) Deploying the service\n- 3. **Rollback plan**\r\n", 3,
         Titles({"Setup", "Deploying the service", "Rollback plan"})},
        {"1. A\n2. B\n4. C\n", 3, std::nullopt},
        {"1. A\n2. B\n", 3, std::nullopt},
        {"1. A\n2. B\n3. C\n", 2, std::nullopt},
        {"1. A\n2. **\n", 2, std::nullopt},
        {"1 . \"Spaced mark:\"\n2. Next;\n", 2, Titles({"Spaced mark", "Next"})},
        // Quotes go before the trailing marks, so a quote inside them stays.
        {"1. \"Inner\":\n", 1, Titles({"Inner\""})},
        {"99999999999999999999. Huge\n1. One\n", 1, Titles({"One"})},
        {"1: no mark\n1. One\n", 1, Titles({"One"})},
        {"1. " + seventy_five + "\n", 1, Titles({"Walking through the deployment pipeline and every stage of"})},
        {"1. A\n", 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_numbered_titles(c.reply, c.n), c.want) << c.reply;
}

TEST(ChapterTitles, PromptGivesEveryChapterAnExcerptOfItsTurns) {
    const std::vector<TranscriptTurn> turns{turn(0, 5, " first  "), turn(6, 9, "second"), turn(250, 260, "third")};
    const std::vector<Chapter> chapters{{0, 9, "a", 0, 2}, {250, 260, "b", 2, 5}};
    EXPECT_EQ(chapter_prompt(chapters, turns), "Chapters:\n\n1. [00:00:00] first second\n\n2. [00:04:10] third\n");
    const std::vector<TranscriptTurn> wordy{turn(0, 1, std::string(590, 'x')), turn(1, 2, std::string(30, 'y')),
                                            turn(2, 3, "never")};
    const std::string p = chapter_prompt({Chapter{0, 3, "a", 0, 3}}, wordy);
    EXPECT_EQ(p, "Chapters:\n\n1. [00:00:00] " + std::string(590, 'x') + " " + std::string(9, 'y') + "\n");
    EXPECT_EQ(titles_source_label(std::nullopt), "heuristic (first sentence)");
    EXPECT_EQ(titles_source_label("my  model @ http://h/"), "local model my  model @ http://h/");
}

TEST(RecordingNotesText, TitlesAndSummariesAreCleaned) {
    const std::vector<std::pair<std::string, std::string>> titles{
        {"## \u201CTuning the search index.\u201D", "Tuning the search index"},
        {"  #  **`Quoted.`**  ", "Quoted"},
        {"   ", ""},
        // The first 60 characters end in "many"; the cut goes back to the last space among them.
        {"An eighty character title that goes on and on about the many things shown in it",
         "An eighty character title that goes on and on about the"},
    };
    for (const auto& [in, want] : titles) EXPECT_EQ(clean_title(in), want) << in;

    EXPECT_EQ(clean_summary("- One point.\r\n* Two  points.\n\u2022 Three.\n# heading\n\n"),
              "One point. Two points. Three.");
    std::string words;
    for (int i = 0; i < 300; ++i) words += "word ";
    const std::string cut = clean_summary(words);
    EXPECT_TRUE(cut.ends_with("word…")) << cut;
    EXPECT_LE(cut.size(), 1200u + 3);
}

TEST(RecordingNotesText, RepliesParseIntoATitleAndASummary) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    const std::vector<std::pair<std::string, Pair>> cases{
        {"# Tuning the search index.\n## Summary\nWe tune it.\n", Pair({"Tuning the search index", "We tune it."})},
        {"Sure!\n# Title\nstray\n## summary\nKept.\n", Pair({"Title", "Kept."})},
        {"## Summary\nNo title here.\n", std::nullopt},
        {"# Title only\n## Summary\n", std::nullopt},
    };
    for (const auto& [reply, want] : cases) EXPECT_EQ(parse_title_and_summary(reply), want) << reply;

    EXPECT_EQ(title_from_transcript("# Recording x\n\n## Chapters\n\n- [00:00:00] \"Intro.\"\n- [00:02:00] B\n"),
              std::optional<std::string>("Intro"));
    EXPECT_EQ(title_from_transcript("## Transcript\n\n- [00:00:00] Not a chapter\n"), std::nullopt);
}

TEST(RecordingNotesText, TheHeadingAndSummaryAreReplacedNotAdded) {
    const std::string md =
        "# Recording 2026-03-02T14:05:09Z\n\n<!-- zorvik-core 0.9.0 · whisper m · chapter titles: x -->\n\n"
        "2026-03-02T14-05-09.mp4 · 2:00 of audio\n\n## Transcript\n\n[00:00:00] Hello.\n\n";
    const std::string once = apply_title_and_summary(md, "Demo", "  A short summary.  ");
    EXPECT_EQ(once,
              "# Demo\n\n<!-- zorvik-core 0.9.0 · whisper m · chapter titles: x -->\n\n"
              "2026-03-02T14-05-09.mp4 · 2:00 of audio\n\nA short summary.\n\n## Transcript\n\n[00:00:00] Hello.\n\n");
    EXPECT_EQ(apply_title_and_summary(once, "Demo", "A short summary."), once);
    EXPECT_EQ(apply_title_and_summary(once, "Other", "New."),
              "# Other\n\n<!-- zorvik-core 0.9.0 · whisper m · chapter titles: x -->\n\n"
              "2026-03-02T14-05-09.mp4 · 2:00 of audio\n\nNew.\n\n## Transcript\n\n[00:00:00] Hello.\n\n");

    std::string crlf;
    for (char c : md) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string crlf_once = apply_title_and_summary(crlf, "Demo", "Sum.");
    EXPECT_EQ(crlf_once.find("\n\n"), std::string::npos);
    EXPECT_NE(crlf_once.find("# Demo\r\n"), std::string::npos);
    EXPECT_EQ(apply_title_and_summary(crlf_once, "Demo", "Sum."), crlf_once);

    EXPECT_EQ(apply_title_and_summary("", "T", "S"), "# T\n\nS\n");
    // A file in no known layout keeps every line after its header.
    EXPECT_EQ(apply_title_and_summary("notes\nline one\nline two\n", "T", ""), "# T\nnotes\nline one\n\nline two\n");
}

TEST(RecordingTranscript, MarkdownForSpeechAndForSilence) {
    const fs::path rec = "/r/2026-03-02T14-05-09.mp4";
    const std::string silent = render_recording_transcript(rec, {}, {}, 1.0, std::nullopt, "/m/ggml-base.en.bin");
    EXPECT_EQ(
        silent,
        "# Recording 2026-03-02T14:05:09Z\n\n"
        "<!-- zorvik-core 0.9.0 · whisper /m/ggml-base.en.bin · chapter titles: heuristic (first sentence) -->\n\n"
        "2026-03-02T14-05-09.mp4 · 0:01 of audio\n\n"
        "_No speech was transcribed. The recording's audio track is silent or holds no speech._\n");
    EXPECT_EQ(kNoSpeechMarkdown.size(), 87u);

    const std::vector<TranscriptTurn> turns{turn(0, 50, "First part."), turn(60, 120, "Second part.")};
    const std::string spoken = render_recording_transcript(
        rec, turns, {Chapter{0, 50, "First part", 0, 1}, Chapter{60, 120, "Second part", 1, 1}}, 120.0, "m @ http://h",
        "model");
    EXPECT_NE(spoken.find("chapter titles: local model m @ http://h -->\n\n2026-03-02T14-05-09.mp4 · 2:00 of audio\n\n"
                          "## Chapters\n\n- [00:00:00] First part\n- [00:01:00] Second part\n\n## Transcript\n\n"
                          "[00:00:00] First part.\n\n[00:01:00] Second part.\n\n"),
              std::string::npos)
        << spoken;

    EXPECT_EQ(audio_length_text(3600.0), "1:00:00 of audio");
    EXPECT_EQ(audio_length_text(3599.9), "59:59 of audio");
    EXPECT_EQ(audio_length_text(545.0), "9:05 of audio");
    EXPECT_EQ(audio_length_text(-3.0), "0:00 of audio");
}

TEST(RecordingTranscript, PathsAreCheckedAgainstTheCaptureFolders) {
    TempDir dir;
    const std::array<fs::path, 3> folders{dir.path() / "recordings", dir.path() / "screenshots",
                                          dir.path() / "captures"};
    fs::create_directories(folders[0] / "sub");
    fs::create_directories(folders[2]);
    fs::create_directories(dir.path() / "sessions");
    const fs::path video = dir.write("recordings/a.mp4", "v");
    const fs::path capture = dir.write("captures/c.png", "p");
    const fs::path outside = dir.write("sessions/s.mp4", "v");
    fs::create_symlink(outside, folders[0] / "link.mp4");

    EXPECT_EQ(check_recording_path(video.string(), folders), Result<fs::path>(video));
    EXPECT_EQ(check_recording_path(capture.string(), folders), Result<fs::path>(capture));
    EXPECT_EQ(check_recording_path((folders[0] / "sub" / ".." / "a.mp4").string(), folders), Result<fs::path>(video));

    const std::string rel = "recordings/a.mp4";
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"  ", "no recording given"},
        {"/" + std::string(1024, 'a'), "that path is implausibly long for a recording"},
        {std::string(1025, 'a'), "that path is implausibly long for a recording"},
        {rel, rel + " is not an absolute path"},
        {outside.string(), outside.string() + " is outside the recordings and screenshots folders"},
        {(folders[0] / "link.mp4").string(),
         (folders[0] / "link.mp4").string() + " is outside the recordings and screenshots folders"},
        {(folders[0] / "sub").string(), (folders[0] / "sub").string() + " is not a file"},
        {(folders[0] / "gone.mp4").string(),
         "cannot open " + (folders[0] / "gone.mp4").string() + " (No such file or directory)"},
    };
    for (const auto& [text, why] : refusals) {
        auto r = check_recording_path(text, folders);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().display(), why);
    }
    // Exactly 1024 characters pass the length check (and fail later, as a relative path).
    EXPECT_EQ(check_recording_path(std::string(1024, 'a'), folders).error().display(),
              std::string(1024, 'a') + " is not an absolute path");
}
