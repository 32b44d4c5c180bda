// Meeting folders on disk: meta.json and transcript lines, folder names and the listing,
// the WAV segments and the merged transcript.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "meeting/records.h"
#include "meeting/segments.h"
#include "meeting/sessions.h"
#include "meeting/transcribe.h"
#include "meeting/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace zorvik::meeting;
namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
    }
    static std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }
    static void put(const fs::path& p, std::string_view text) {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }
    zorvik::test_support::TempDir tmp{"meeting"};
    fs::path dir;
};

Meta sample_meta() {
    Meta m;
    m.id = "2026-03-02T14-05-09";
    m.started_at = "2026-03-02T14:05:09Z";
    m.mode = "mic+loopback";
    m.model = "C:\\models\\ggml-base.en.bin";
    m.vad = "silero";
    m.streams["sys"] = StreamMeta{"speakers", 48000, 1};
    m.streams["mic"] = StreamMeta{"Mic \"1\"", 44100, 1};
    return m;
}

// ---- meta.json ----

TEST(MetaJson, ExactFormKeepsOrderEscapesAndOmitsAnEmptyLoopbackError) {
    EXPECT_EQ(meta_json_text(sample_meta()),
              "{\n"
              "  \"v\": 1,\n"
              "  \"id\": \"2026-03-02T14-05-09\",\n"
              "  \"started_at\": \"2026-03-02T14:05:09Z\",\n"
              "  \"ended_at\": \"\",\n"
              "  \"mode\": \"mic+loopback\",\n"
              "  \"model\": \"C:\\\\models\\\\ggml-base.en.bin\",\n"
              "  \"vad\": \"silero\",\n"
              "  \"streams\": {\n"
              "    \"mic\": {\n"
              "      \"device\": \"Mic \\\"1\\\"\",\n"
              "      \"sample_rate\": 44100,\n"
              "      \"channels\": 1\n"
              "    },\n"
              "    \"sys\": {\n"
              "      \"device\": \"speakers\",\n"
              "      \"sample_rate\": 48000,\n"
              "      \"channels\": 1\n"
              "    }\n"
              "  },\n"
              "  \"segment_seconds\": 60,\n"
              "  \"app\": \"zorvik-core 0.9.0\"\n"
              "}");
    Meta m = sample_meta();
    m.streams.clear();
    m.loopback_error = "mic-only requested";
    const std::string text = meta_json_text(m);
    EXPECT_NE(text.find("  \"streams\": {},\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(",\n  \"loopback_error\": \"mic-only requested\"\n}")) << text;
    auto back = parse_meta(text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, m);
    EXPECT_EQ(parse_meta(meta_json_text(sample_meta())).value(), sample_meta());
}

TEST(MetaJson, ReaderRules) {
    const std::string base = R"({"v":1,"id":"x","started_at":"s","mode":"mic-only","model":"m","vad":"fixed-window",)"
                             R"("segment_seconds":60,"app":"a")";
    auto ok = parse_meta(base + "}");
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->ended_at, "");
    EXPECT_TRUE(ok->streams.empty());
    EXPECT_TRUE(parse_meta(base + R"(,"later_version":[1,{"x":null}]})"));
    auto twice = parse_meta(base + R"(,"streams":{"mic":{"device":"a","sample_rate":1,"channels":1},)"
                                   R"("mic":{"device":"b","sample_rate":2,"channels":1}}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->streams.at("mic").device, "b");

    struct Bad {
        std::string text;
        std::string why;
    };
    for (const Bad& b : std::vector<Bad>{
             {R"({"v":1,"id":"x","started_at":"s","mode":"m","model":"m","segment_seconds":60,"app":"a"})", "vad"},
             {base + R"(,"segment_seconds":60})", "duplicate field `segment_seconds`"},
             {R"({"v":1,"id":"x","started_at":"s","mode":"m","model":"m","vad":"f","segment_seconds":60.0,"app":"a"})",
              ""},
             {R"({"v":1,"id":"x","started_at":"s","mode":"m","model":"m","vad":"f","segment_seconds":-1,"app":"a"})",
              ""},
             {R"({"v":1,"id":null,"started_at":"s","mode":"m","model":"m","vad":"f","segment_seconds":1,"app":"a"})",
              ""},
             {base + "} {}", ""},
         }) {
        auto r = parse_meta(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_NE(r.error().display().find(b.why), std::string::npos) << r.error().display();
    }
}

TEST_F(TempDir, MetaFileWritesInPlaceAndReadErrorsNameThePath) {
    ASSERT_TRUE(write_meta_json(sample_meta(), dir));
    EXPECT_EQ(slurp(dir / "meta.json"), meta_json_text(sample_meta()));
    EXPECT_EQ(read_meta_json(dir).value(), sample_meta());

    auto missing = read_meta_json(dir / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "failed to read " + display_path(dir / "nope" / "meta.json"));
    put(dir / "meta.json", "{\"v\":1}");
    auto broken = read_meta_json(dir);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), display_path(dir / "meta.json") + " is not a meta.json");
    EXPECT_NE(broken.error().display().find("missing field"), std::string::npos);

    auto unwritable = write_meta_json(sample_meta(), dir / "no-such-folder");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().message(), "failed to write " + display_path(dir / "no-such-folder" / "meta.json"));
}

// ---- transcript lines ----

TEST(TranscriptLine, CompactFormWithWholeFloatsMarked) {
    Line l{1, 60.0, 61.25, "me", "Tab\there \"quoted\" é", 0.125f, 3, "audio/mic-0002.wav"};
    EXPECT_EQ(serialize_line(l).value(),
              R"({"v":1,"t0":60.0,"t1":61.25,"speaker":"me","text":"Tab\there \"quoted\" é","no_speech":0.125,)"
              R"("chunk":3,"src":"audio/mic-0002.wav"})");
    l.t1 = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(serialize_line(l)->find(R"("t1":null)"), std::string::npos);
    l.t1 = 61.25;
    EXPECT_EQ(parse_line(serialize_line(l).value()).value(), l);
}

TEST(TranscriptLine, ReaderAcceptsIntegersAndSpacesAndRefusesGaps) {
    auto ok = parse_line(R"( { "v" : 1 , "t0" : 60 , "t1":61,"speaker":"them","text":"hi","no_speech":0,"chunk":1,)"
                         R"("src":"audio/sys-0001.wav"} )");
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->t0, 60.0);
    EXPECT_FALSE(parse_line(R"({"v":1,"t0":1,"t1":2,"speaker":"me","text":"hi","no_speech":0,"src":"s"})"));
    EXPECT_FALSE(parse_line(R"({"v":1,"t0":1,"t1":2,"speaker":"me","text":null,"no_speech":0,"chunk":1,"src":"s"})"));
    EXPECT_FALSE(parse_line(R"({"v":1,"t0":1,"t1":2,"speaker":"me","text":"hi","no_speech":0,"chunk":1,"src":)"));
}

// ---- folder names, the check, the listing ----

TEST(SessionNames, StampToIso) {
    const std::pair<const char*, const char*> cases[] = {
        {"2026-03-02T14-05-09", "2026-03-02T14:05:09Z"},
        {"2026-03-02T14-05-09Z", "2026-03-02T14:05:09Z"},
        {"2026-03-02T14-05-09-2", "2026-03-02T14:05:09Z"},
        {"  2026-03-02T14-05-09ZZ \n", "2026-03-02T14:05:09Z"},
        {"2026-03-02T14:05:09Z", "2026-03-02T14:05:09"},
        {"archive", "archive"},
        {"2026-03-02T14-05", "2026-03-02T14-05"},
        {"2026-03-02T14-05-0é", "2026-03-02T14-05-0é"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(stamp_to_iso(in), out) << in;
}

TEST_F(TempDir, ValidateSessionDirRefusals) {
    const fs::path sessions = dir / "sessions";
    auto refused = [&](std::string_view text) {
        auto r = validate_session_dir(text, sessions);
        return r ? std::string("<accepted>") : r.error().display();
    };
    EXPECT_EQ(refused("  \t"), "no session directory given");
    EXPECT_EQ(refused("meetings/x"), "meetings/x is not an absolute path");
    EXPECT_EQ(refused("/" + std::string(1024, 'a')), "that path is implausibly long for a session");
    EXPECT_EQ(refused("/x"), "no sessions directory at " + display_path(sessions) + " (No such file or directory)");

    fs::create_directories(sessions / "2026-03-02T14-05-09");
    fs::create_directories(dir / "elsewhere");
    put(sessions / "file.txt", "x");
    fs::create_directory_symlink(dir / "elsewhere", sessions / "link");
    const std::string inside = (sessions / "2026-03-02T14-05-09").string();
    EXPECT_EQ(refused(std::string(1024 - inside.size(), '/') + inside), "<accepted>");  // exactly 1024
    EXPECT_EQ(refused((sessions / "missing").string()),
              "cannot open " + (sessions / "missing").string() + " (No such file or directory)");
    EXPECT_EQ(refused((sessions / ".." / "elsewhere").string()),
              (sessions / ".." / "elsewhere").string() + " is outside the sessions directory");
    EXPECT_EQ(refused((sessions / "link").string()),
              (sessions / "link").string() + " is outside the sessions directory");
    EXPECT_EQ(refused((sessions / "file.txt").string()),
              (sessions / "file.txt").string() + " is not a session directory");
    auto ok = validate_session_dir(inside, sessions);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, fs::canonical(inside));
    EXPECT_TRUE(validate_session_dir(sessions.string() + "/", sessions));
}

TEST_F(TempDir, ListingSortsNewestFirstFallsBackAndHonoursTheLimit) {
    const fs::path sessions = dir / "sessions";
    EXPECT_TRUE(list_sessions(50, sessions).empty());
    for (const char* id : {"2026-03-01T09-00-00", "2026-03-02T14-05-09", "2026-03-02T14-05-09-2", "archive"})
        fs::create_directories(sessions / id);
    put(sessions / "stray.json", "{}");
    Meta m = sample_meta();
    m.id = "2026-03-02T14-05-09";
    m.ended_at = "2026-03-02T15:00:00Z";
    ASSERT_TRUE(write_meta_json(m, sessions / m.id));
    put(sessions / m.id / "transcript.md", "# Meeting\n");
    fs::create_directory(sessions / m.id / "notes.md");  // a folder of that name is no notes file

    const auto all = list_sessions(50, sessions);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].id, "archive");
    EXPECT_EQ(all[0].started_at, "archive");
    EXPECT_EQ(all[0].mode, "");
    EXPECT_EQ(all[1].id, "2026-03-02T14-05-09-2");
    EXPECT_EQ(all[1].started_at, "2026-03-02T14:05:09Z");
    EXPECT_EQ(all[2].id, "2026-03-02T14-05-09");
    EXPECT_EQ(all[2].ended_at, "2026-03-02T15:00:00Z");
    EXPECT_EQ(all[2].mode, "mic+loopback");
    EXPECT_TRUE(all[2].has_transcript);
    EXPECT_FALSE(all[2].has_notes);
    EXPECT_EQ(all[2].dir, display_path(sessions / m.id));
    EXPECT_EQ(all[3].id, "2026-03-01T09-00-00");
    EXPECT_EQ(list_sessions(1, sessions).size(), 1u);

    EXPECT_EQ(listing_limit(std::nullopt), 50u);
    EXPECT_EQ(listing_limit(0), 1u);
    EXPECT_EQ(listing_limit(1000), 200u);
    EXPECT_EQ(listing_limit(7), 7u);
}

TEST_F(TempDir, MeetingsStartedInTheSameSecondGetTheirOwnFolders) {
    const fs::path sessions = dir / "deep" / "sessions";
    auto a = create_meeting_folder("2026-03-02T14-05-09", sessions);
    auto b = create_meeting_folder("2026-03-02T14-05-09", sessions);
    auto c = create_meeting_folder("2026-03-02T14-05-09", sessions);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->id, "2026-03-02T14-05-09");
    EXPECT_EQ(b->id, "2026-03-02T14-05-09-2");
    EXPECT_EQ(c->id, "2026-03-02T14-05-09-3");
    EXPECT_TRUE(fs::is_directory(c->path));
    put(dir / "blocker", "x");
    auto refused = create_meeting_folder("2026-03-02T14-05-09", dir / "blocker");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("failed to create "));
}

// ---- WAV segments ----

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 100) / 200.0f;
    return v;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

TEST_F(TempDir, SegmentsRollEverySixtySecondsWithSizesFilledIn) {
    struct Case {
        std::size_t samples;
        std::vector<std::uint64_t> files;  // samples per file
        bool last_open;
    };
    const Case cases[] = {
        {0, {}, false},
        {960'000, {960'000}, false},
        {960'001, {960'000, 1}, true},
        {2'500'000, {960'000, 960'000, 580'000}, true},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(c.samples);
        auto w = segment_writer_new(folder, "mic");
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write(ramp(c.samples)));
        EXPECT_EQ(w->has_open_segment(), c.last_open);
        ASSERT_TRUE(w->finalize_segment());
        EXPECT_EQ(w->total_samples(), c.samples);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string bytes =
                slurp(folder / "audio" / segment_file_name("mic", static_cast<std::uint32_t>(i + 1)));
            ASSERT_EQ(bytes.size(), 44 + 2 * c.files[i]) << c.samples << " file " << i + 1;
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            EXPECT_EQ(u32_at(bytes, 4), 2 * c.files[i] + 36);
            EXPECT_EQ(u32_at(bytes, 40), 2 * c.files[i]);
            EXPECT_EQ(u32_at(bytes, 24), 16000u);
        }
        EXPECT_FALSE(
            fs::exists(folder / "audio" / segment_file_name("mic", static_cast<std::uint32_t>(c.files.size() + 1))));
    }
    EXPECT_EQ(segment_file_name("sys", 10'000), "sys-10000.wav");
}

TEST(Segments, SampleConversion) {
    const std::pair<float, std::int16_t> cases[] = {{1.5f, 32767},
                                                    {-1.5f, -32767},
                                                    {1.0f, 32767},
                                                    {-1.0f, -32767},
                                                    {0.5f, 16383},
                                                    {0.0f, 0},
                                                    {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto [in, out] : cases) EXPECT_EQ(to_pcm16(in), out) << in;
}

TEST_F(TempDir, AFailedSegmentFileIsSkippedAndItsNumberNotReused) {
    auto w = segment_writer_new(dir, "mic");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->write(ramp(2 * SEGMENT_SAMPLES)));
    fs::create_directory(dir / "audio" / "mic-0003.wav");  // cannot be opened as a file
    auto failed = w->write(ramp(10));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "failed to create " + display_path(dir / "audio" / "mic-0003.wav"));
    EXPECT_EQ(w->total_samples(), 2 * SEGMENT_SAMPLES);
    ASSERT_TRUE(w->write(ramp(10)));
    ASSERT_TRUE(w->finalize_segment());
    EXPECT_EQ(fs::file_size(dir / "audio" / "mic-0004.wav"), 64u);
}

TEST_F(TempDir, SegmentReaderRoundTripsAndRefusesTornFiles) {
    {
        auto w = segment_writer_new(dir, "sys");
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write(std::vector<float>{1.0f, -1.0f, 0.5f}));
    }  // dropping the writer closes the segment
    const std::string bytes = slurp(dir / "audio" / "sys-0001.wav");
    auto span = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    auto samples = read_segment_samples(span(bytes));
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 3u);
    EXPECT_EQ((*samples)[0], 1.0f);
    EXPECT_EQ((*samples)[1], -1.0f);
    EXPECT_NEAR((*samples)[2], 0.5f, 1e-4);
    std::string crashed = bytes;  // sizes never filled in
    for (std::size_t at : {4u, 40u})
        for (std::size_t i = 0; i < 4; ++i) crashed[at + i] = 0;
    EXPECT_TRUE(read_segment_samples(span(crashed)).value().empty());
    EXPECT_FALSE(read_segment_samples(span(bytes.substr(0, 20))));
    EXPECT_FALSE(read_segment_samples(span(std::string("not a wav at all, not at all"))));
}

// ---- turns and transcript.md ----

Line line(std::string speaker, double t0, double t1, std::string text) {
    Line l;
    l.speaker = std::move(speaker);
    l.t0 = t0;
    l.t1 = t1;
    l.text = std::move(text);
    return l;
}

std::string shape(const std::vector<events::TranscriptTurn>& turns) {
    std::string out;
    for (const auto& t : turns) out += fmt::format("{}@{}-{}:{}|", t.speaker, t.t0, t.t1, t.text);
    return out;
}

TEST(Turns, JoinRule) {
    struct Case {
        std::vector<Line> lines;
        std::string turns;
    };
    const Case cases[] = {
        {{line("me", 0, 2, "a"), line("me", 3.4, 5, "b")}, "me@0-5:a b|"},
        {{line("me", 0, 2, "a"), line("me", 3.5, 5, "b")}, "me@0-2:a|me@3.5-5:b|"},
        {{line("me", 0, 2, "a"), line("them", 1, 1.5, "x"), line("me", 2.5, 4, "b")},
         "me@0-2:a|them@1-1.5:x|me@2.5-4:b|"},
        {{line("me", 0, 10, "a"), line("me", 4, 6, "b")}, "me@0-10:a b|"},
        {{line("them", 3, 4, "t"), line("me", 3, 4, "m")}, "them@3-4:t|me@3-4:m|"},
        {{line("me", 0, 1, " a "), line("me", 1, 2, " \n"), line("me", 2.4, 3, "c")}, "me@0-3:a c|"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(build_turns(c.lines)), c.turns);
}

TEST(Turns, StampsAndLabels) {
    EXPECT_EQ(turn_stamp(3725.9), "[01:02:05]");
    EXPECT_EQ(turn_stamp(0.4), "[00:00:00]");
    EXPECT_EQ(turn_stamp(-3), "[00:00:00]");
    EXPECT_EQ(turn_stamp(std::nan("")), "[00:00:00]");
    EXPECT_EQ(turn_stamp(360000), "[100:00:00]");
    EXPECT_EQ(speaker_label("me"), "Me");
    EXPECT_EQ(speaker_label("them"), "Them");
    EXPECT_EQ(speaker_label("über"), "Über");
    EXPECT_EQ(speaker_label("ßx"), "SSx");
    EXPECT_EQ(speaker_label(""), "");
}

TEST_F(TempDir, MergedTranscriptOfBothSources) {
    const fs::path folder = dir / "2026-03-02T14-05-09";
    fs::create_directories(folder);
    auto turns = write_meeting_transcript(folder);
    ASSERT_TRUE(turns);
    EXPECT_TRUE(turns->empty());
    EXPECT_EQ(slurp(folder / "transcript.md"),
              "# Meeting 2026-03-02T14:05:09Z\n\n_No speech was transcribed in this session._\n");

    Line a = line("me", 3, 4, "Good morning, everyone.");
    Line b = line("them", 6, 7, "Morning.");
    put(folder / "transcript.mic.jsonl", serialize_line(a).value() + "\r\n" + "{\"v\":1,\"t0\"\n");
    put(folder / "transcript.sys.jsonl", "\n" + serialize_line(b).value());
    turns = write_meeting_transcript(folder);
    ASSERT_TRUE(turns);
    EXPECT_EQ(turns->size(), 2u);
    EXPECT_EQ(slurp(folder / "transcript.md"),
              "# Meeting 2026-03-02T14:05:09Z\n\n[00:00:03] Me: Good morning, everyone.\n\n"
              "[00:00:06] Them: Morning.\n\n");
    EXPECT_FALSE(write_meeting_transcript(dir / "missing"));
}

TEST(FrontMatter, Strip) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"---\ntitle: x\n---\n\n\nBody", "Body"},
        {"---\ntitle: x\n", "---\ntitle: x\n"},
        {"# Title\n---\n", "# Title\n---\n"},
        {"---\n---\nbody", "---\n---\nbody"},
        {"---\n\n---\nbody", "body"},
        {"---\nx\n---\n", ""},
        {"---", "---"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(strip_front_matter(in), out) << in;
}

}  // namespace
