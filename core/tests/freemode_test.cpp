// Free mode's session worker, references and note, with a scripted decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <sstream>

#include "fake_focus.h"
#include "freemode/selection.h"
#include "freemode/session.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::freemode;
namespace fs = std::filesystem;
using zorvik::test_support::TempDir;

namespace {

std::string slurp(const fs::path& p) { return zorvik::read_file(p).value_or(std::string()); }

FreePiece piece(std::string text, double t0, double t1) { return FreePiece{std::move(text), t0, t1}; }

FreeRef text_ref(std::uint64_t n, double at, std::string text, std::string source = "code") {
    FreeRef r;
    r.kind = FreeRefKind::Text;
    r.n = n;
    r.at_secs = at;
    r.text = std::move(text);
    r.source = std::move(source);
    return r;
}

// A session record without a worker, for the filing operations.
std::unique_ptr<FreeSession> bare_session(const fs::path& root) {
    auto s = std::make_unique<FreeSession>();
    s->clock = steady_clock();
    s->started = s->clock->now();
    s->stamp = "2026-12-01T10-00-00";
    s->notes_dir = root / "notes";
    s->assets_dir = s->notes_dir / "assets" / s->stamp;
    fs::create_directories(s->assets_dir);
    return s;
}

}  // namespace

TEST(FreeText, TruncateExcerptAndPreviewCountCharacters) {
    const std::string long_text(20'001, 'x');
    auto [cut, was_cut] = truncate_chars(long_text, kRefTextMaxChars);
    EXPECT_EQ(cut.size(), 20'000u);
    EXPECT_TRUE(was_cut);
    auto [kept, kept_cut] = truncate_chars("ééé", 3);
    EXPECT_EQ(kept, "ééé");
    EXPECT_FALSE(kept_cut);
    EXPECT_EQ(truncate_chars("éééé", 3).first, "ééé");  // characters, never bytes

    EXPECT_EQ(text_excerpt("  a \n\t b\u00a0 c  ", 10), "a b c");
    EXPECT_EQ(text_excerpt("abcdef", 3), "abc…");
    EXPECT_EQ(text_excerpt("", 3), "");

    FreeRef r = text_ref(1, 0, long_text);
    EXPECT_EQ(ref_preview(r), std::string(120, 'x') + "…");
    r.text.reset();
    r.source = "shot.png";
    EXPECT_EQ(ref_preview(r), "shot.png");
}

TEST(FreeRefs, CapturePathChecksRefuseInOrder) {
    TempDir dir("free-path");
    const fs::path assets = dir.path() / "assets";
    fs::create_directories(assets / "sub");
    const fs::path inside = dir.write("assets/shot.png", "png");
    const fs::path outside = dir.write("elsewhere.png", "png");
    const std::string a = assets.string();

    struct Case {
        std::string path;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"   ", "no path given"},
        {"/" + std::string(1'024, 'a'), "that path is implausibly long for a capture"},
        {"shot.png", "\"shot.png\" is not an absolute path"},
        {a + "/missing.png", "cannot open \"" + a + "/missing.png\" (No such file or directory)"},
        {outside.string(), "\"" + outside.string() + "\" is outside this session's assets directory"},
        {a + "/../elsewhere.png", "\"" + a + "/../elsewhere.png\" is outside this session's assets directory"},
        {a + "/sub", "\"" + a + "/sub\" is not a file"},
        {a + "x/shot.png", "cannot open \"" + a + "x/shot.png\" (No such file or directory)"},
    };
    for (const Case& c : cases) {
        auto r = check_capture_path(assets, c.path);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.want) << c.path;
    }
    // A sibling folder whose name merely starts like the assets folder is outside too.
    fs::create_directories(a + "x");
    const fs::path sibling = dir.write("assetsx/shot.png", "png");
    EXPECT_FALSE(check_capture_path(assets, sibling.string()));

    auto ok = check_capture_path(assets, (assets / "sub" / ".." / "shot.png").string());
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, fs::canonical(inside));
    auto none = check_capture_path(dir.path() / "gone", inside.string());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().rfind("no assets directory at " + (dir.path() / "gone").string() + " (", 0), 0u);
}

TEST(FreeRefs, FilingNumbersAndFillsEachKind) {
    TempDir dir("free-file");
    auto s = bare_session(dir.path());
    EXPECT_EQ(file_selection(*s, 1.0, " \n\t ", "code").error(), "nothing is selected");
    EXPECT_TRUE(s->refs.empty());

    auto t = file_selection(*s, 1.5, "  " + std::string(20'001, 'y') + "\n", "");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->n, 1u);
    EXPECT_TRUE(t->truncated);
    EXPECT_EQ(t->text->size(), 20'000u);

    const fs::path shot = s->assets_dir / "el.png";
    std::ofstream(shot) << "png";
    pick::PickedElement el;
    el.name = "  Save  ";
    el.role = "button";
    el.process = "editor";
    el.text = "   ";
    el.x = 1, el.y = 2, el.w = 30, el.h = 40;
    EXPECT_TRUE(add_element_ref(*s, 2.0, el, std::string_view("/etc/passwd"))
                    .error()
                    .ends_with("is outside this session's assets directory"));
    auto e = add_element_ref(*s, 2.0, el, shot.string());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->n, 2u);
    EXPECT_EQ(e->name, "Save");
    EXPECT_EQ(e->role, "button");
    EXPECT_FALSE(e->text);
    EXPECT_EQ(e->path, fs::canonical(shot).string());
    EXPECT_EQ(e->rect, (Rect{1, 2, 30, 40}));
    EXPECT_EQ(e->at_secs, 2.0);

    auto i = add_image_ref(*s, shot.string());
    ASSERT_TRUE(i);
    EXPECT_EQ(i->n, 3u);
    EXPECT_EQ(i->source, "el.png");
    EXPECT_EQ(s->refs.size(), 3u);
}

TEST(FreeNote, ReferencesRenderAsMarkdownBlocks) {
    FreeRef quote = text_ref(1, 0, "first\r\n\n  \nlast\n", "code");
    EXPECT_EQ(render_free_ref(quote), "> first\n>\n>\n> last\n> — selection from code");
    quote.source.clear();
    quote.text = "one line";
    EXPECT_EQ(render_free_ref(quote), "> one line\n> — selection");
    quote.text.reset();
    EXPECT_EQ(render_free_ref(quote), "*(ref 1 — nothing captured)*");

    FreeRef img;
    img.kind = FreeRefKind::Image;
    img.n = 2;
    img.path = "/a/b.png";
    EXPECT_EQ(render_free_ref(img), "![ref 2](/a/b.png)");

    FreeRef el;
    el.kind = FreeRefKind::Element;
    el.n = 3;
    el.path = "/a/el.png";
    el.name = "Save\n  all";
    el.role = "button";
    el.source = "editor";
    EXPECT_EQ(render_free_ref(el), "![ref 3](/a/el.png)\n\n*— element 'Save all' (button) in editor*");
    el.text = "Hello";
    el.source.clear();
    EXPECT_EQ(render_free_ref(el), "![ref 3](/a/el.png)\n\n> Hello\n> — element 'Save all' (button)");
    el.path.reset();
    el.text.reset();
    EXPECT_EQ(render_free_ref(el), "*(ref 3 — nothing captured)*");
}

TEST(FreeNote, WeavingJoinsCloseSpeechAndPlacesReferencesByTime) {
    const std::vector<FreePiece> pieces = {piece(" One.", 0.0, 1.0), piece("Two. ", 2.9, 4.0),
                                           piece("Three.", 6.0, 7.0), piece("Four.", 8.0, 9.0)};
    // 1.9 s after "One." joins; 2.0 s after "Two." starts a new block; a reference at exactly
    // the start of "Four." comes before it; a late one goes last.
    const std::vector<FreeRef> refs = {text_ref(1, 8.0, "quoted"), text_ref(2, 99.0, "late", "")};
    EXPECT_EQ(weave_narrative(pieces, refs),
              "One. Two.\n\nThree.\n\n> quoted\n> — selection from code\n\nFour.\n\n> late\n> — selection");
    EXPECT_EQ(weave_narrative({}, refs), "> quoted\n> — selection from code\n\n> late\n> — selection");
    EXPECT_EQ(weave_narrative({}, {}), "");
}

TEST(FreeNote, RefsJsonHasItsExactLayout) {
    EXPECT_EQ(serialize_refs_json({}), "[]");
    FreeRef a = text_ref(1, 2.0, "a \"q\"");
    a.truncated = true;
    FreeRef b;
    b.kind = FreeRefKind::Element;
    b.n = 2;
    b.at_secs = 0.25;
    b.source = "ed";
    b.path = "/p.png";
    b.rect = Rect{-1, 2, 3, 4};
    b.name = "Save";
    b.role = "button";
    EXPECT_EQ(serialize_refs_json({a, b}),
              "[\n"
              "  {\n"
              "    \"n\": 1,\n"
              "    \"at_secs\": 2.0,\n"
              "    \"kind\": \"text\",\n"
              "    \"source\": \"code\",\n"
              "    \"text\": \"a \\\"q\\\"\",\n"
              "    \"truncated\": true\n"
              "  },\n"
              "  {\n"
              "    \"n\": 2,\n"
              "    \"at_secs\": 0.25,\n"
              "    \"kind\": \"element\",\n"
              "    \"source\": \"ed\",\n"
              "    \"path\": \"/p.png\",\n"
              "    \"rect\": {\n"
              "      \"x\": -1,\n"
              "      \"y\": 2,\n"
              "      \"w\": 3,\n"
              "      \"h\": 4\n"
              "    },\n"
              "    \"name\": \"Save\",\n"
              "    \"role\": \"button\",\n"
              "    \"truncated\": false\n"
              "  }\n"
              "]");
    EXPECT_EQ(serialize_free_ref(b),
              R"({"n":2,"at_secs":0.25,"kind":"element","source":"ed","path":"/p.png",)"
              R"("rect":{"x":-1,"y":2,"w":3,"h":4},"name":"Save","role":"button","truncated":false})");
    EXPECT_EQ(json_seconds(std::nan("")), "null");
    EXPECT_EQ(json_seconds(0.1), "0.1");
    EXPECT_EQ(serialize_turn("me", "hi", 1.0, 2.5), R"({"speaker":"me","t0":1.0,"t1":2.5,"text":"hi"})");
}

// ---- the worker ----

namespace {

// Gives "piece {n}." for every chunk of 0.6 s or more; can hold a decode until released.
struct Script {
    std::mutex mu;
    std::condition_variable cv;
    bool hold = false;
    bool in_decode = false;
    bool explode = false;
    int decoded = 0;

    ChunkDecoder decoder() {
        return [this](vad::Chunk chunk) -> std::optional<asr::DecodedChunk> {
            std::unique_lock lk(mu);
            in_decode = true;
            cv.notify_all();
            cv.wait(lk, [&] { return !hold; });
            in_decode = false;
            if (explode) throw std::runtime_error("boom");
            if (chunk.samples.size() < 9'600) return std::nullopt;
            ++decoded;
            return asr::DecodedChunk{"piece " + std::to_string(decoded), std::chrono::milliseconds(7)};
        };
    }
    void release() {
        std::lock_guard lk(mu);
        hold = false;
        cv.notify_all();
    }
    bool wait_in_decode() {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return in_decode; });
    }
};

class Worker : public ::testing::Test {
protected:
    std::unique_ptr<FreeSession> start(std::uint32_t rate = 16000,
                                       std::chrono::milliseconds join = std::chrono::seconds(30)) {
        FreeStart f;
        f.decode = script.decoder();
        f.dictionary = std::make_shared<const dictionary::Dictionary>();
        f.buffer = buffer;
        f.capturing = capturing;
        f.sample_rate = rate;
        f.emit = [this](const events::Event& e) {
            std::lock_guard lk(mu);
            if (auto* l = std::get_if<events::Log>(&e)) logs.push_back(l->message);
        };
        f.data_dir = dir.path();
        f.load_chunker = [] { return vad::Chunker{}; };  // fixed windows: no model needed
        f.poll = std::chrono::milliseconds(5);
        f.join_timeout = join;
        auto s = start_free_session(std::move(f));
        EXPECT_TRUE(s) << (s ? "" : s.error().display());
        return s ? std::move(*s) : nullptr;
    }
    void feed(std::size_t n, float v = 0.2f) {
        std::lock_guard lk(buffer->mu);
        buffer->samples.insert(buffer->samples.end(), n, v);
    }
    std::vector<std::string> log_lines() {
        std::lock_guard lk(mu);
        return logs;
    }

    TempDir dir{"free-worker"};
    Script script;
    audio::SharedBuffer buffer = std::make_shared<audio::CaptureBuffer>();
    audio::Capturing capturing = std::make_shared<std::atomic<bool>>(false);
    std::mutex mu;
    std::vector<std::string> logs;
};

}  // namespace

TEST_F(Worker, FinishedAtOnceWritesNothingAndRemovesTheEmptyFolder) {
    feed(500);  // left over from before the start: emptied
    auto s = start();
    ASSERT_TRUE(s);
    EXPECT_TRUE(capturing->load());
    EXPECT_TRUE(fs::is_directory(s->assets_dir));
    const fs::path assets = s->assets_dir;
    auto note = finish_free_session(std::move(s));
    ASSERT_TRUE(note) << note.error().display();
    EXPECT_FALSE(*note);
    EXPECT_FALSE(capturing->load());
    EXPECT_FALSE(fs::exists(assets));
    EXPECT_FALSE(fs::exists(dir.path() / "notes" / "2026"));
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"free: captured 0.0s of audio -> 0 chunks, 0 pieces (vad FixedWindow)"}));
}

TEST_F(Worker, SpeechAndReferencesBecomeTheNoteAndRefsJson) {
    auto s = start(48'000);
    ASSERT_TRUE(s);
    feed(48'000 * 2);  // 2 s at 48 kHz, well under a fixed window: all of it goes to the final flush
    std::ofstream(s->assets_dir / "shot.png") << "png";
    ASSERT_TRUE(add_image_ref(*s, (s->assets_dir / "shot.png").string()));
    const fs::path assets = s->assets_dir;
    const std::string stamp = s->stamp;
    auto note = finish_free_session(std::move(s));
    ASSERT_TRUE(note) << note.error().display();
    ASSERT_TRUE(*note);
    const FreeNote& n = **note;
    EXPECT_DOUBLE_EQ(n.audio_secs, 2.0);
    EXPECT_EQ(n.chunks, 1u);
    EXPECT_EQ(n.ref_count, 1u);
    EXPECT_EQ(n.decode_ms, 7u);
    EXPECT_EQ(n.mode, vad::ChunkingMode::FixedWindow);
    EXPECT_EQ(n.path, dir.path() / "notes" / (stamp + ".md"));
    const std::string shot = fs::canonical(assets / "shot.png").string();
    // The piece starts at 0.0 s and the image was filed a moment after the start: speech first.
    const std::string narrative = "Piece 1.\n\n![ref 1](" + shot + ")";
    EXPECT_EQ(slurp(n.path), "---\nrecorded: " + stamp +
                                 "Z\naudio_seconds: 2.0\nchunks: 1\nkind: free-session\nrefs: 1\n---\n\n" + narrative +
                                 "\n");
    EXPECT_EQ(n.excerpt, text_excerpt(narrative, 600));
    const std::string refs = slurp(assets / "refs.json");
    EXPECT_TRUE(refs.starts_with("[\n  {\n    \"n\": 1,\n")) << refs;
    EXPECT_NE(refs.find("\"kind\": \"image\""), std::string::npos);
    EXPECT_TRUE(refs.ends_with("\n]"));
    EXPECT_EQ(log_lines().back(), "free: captured 2.0s of audio -> 1 chunks, 1 pieces (vad FixedWindow)");
}

TEST_F(Worker, ShortAndBlankChunksCountButGiveNoPiece) {
    auto s = start();
    ASSERT_TRUE(s);
    feed(8'000);  // 0.5 s: decoded as nothing
    auto note = finish_free_session(std::move(s));
    ASSERT_TRUE(note);
    EXPECT_FALSE(*note);
    EXPECT_EQ(log_lines().back(), "free: captured 0.5s of audio -> 1 chunks, 0 pieces (vad FixedWindow)");
}

TEST_F(Worker, CancelDropsTheRestAndKeepsOnlyAFolderWithFiles) {
    auto s = start();
    ASSERT_TRUE(s);
    feed(32'000);
    const fs::path assets = s->assets_dir;
    signal_free_cancel(*s);
    EXPECT_TRUE(stop_free_session(std::move(s)));
    EXPECT_EQ(script.decoded, 0);
    EXPECT_FALSE(fs::exists(assets));
    EXPECT_FALSE(capturing->load());
    EXPECT_FALSE(fs::exists(dir.path() / "notes" / "refs.json"));

    auto kept = start();
    ASSERT_TRUE(kept);
    const fs::path kept_assets = kept->assets_dir;
    std::ofstream(kept_assets / "shot.png") << "png";
    EXPECT_TRUE(stop_free_session(std::move(kept)));
    EXPECT_TRUE(fs::exists(kept_assets / "shot.png"));
    EXPECT_FALSE(fs::exists(kept_assets / "refs.json"));
}

TEST_F(Worker, AFolderThatCannotBeMadeRefusesTheStart) {
    std::ofstream(dir.path() / "notes") << "a file where the folder should be";
    FreeStart f;
    f.decode = script.decoder();
    f.buffer = buffer;
    f.capturing = capturing;
    f.data_dir = dir.path();
    auto s = start_free_session(std::move(f));
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().display().starts_with("failed to create " + (dir.path() / "notes" / "assets").string()))
        << s.error().display();
    EXPECT_NE(s.error().cause(), nullptr);
    EXPECT_FALSE(capturing->load());
}

TEST_F(Worker, AnAbandonedWorkerNeverTouchesALaterRecording) {
    script.hold = true;
    auto s = start(16'000, std::chrono::milliseconds(100));
    ASSERT_TRUE(s);
    feed(16'000 * 29);  // past a fixed window: cut and decoded while recording
    ASSERT_TRUE(script.wait_in_decode());
    auto note = finish_free_session(std::move(s));
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().display(),
              "the free-mode capture thread did not finish within 0s and has been abandoned — this session's audio "
              "is lost, and dictation may misbehave until Zorvik is restarted");
    EXPECT_FALSE(capturing->load());  // lowered on the worker's behalf

    // A later dictation records into the same buffer; then the old worker wakes up.
    capturing->store(true);
    feed(4'000, 0.5f);
    script.release();
    zorvik::test_support::eventually([&] { return !log_lines().empty(); }, std::chrono::seconds(2));
    ASSERT_FALSE(log_lines().empty());
    EXPECT_TRUE(capturing->load());
    std::lock_guard lk(buffer->mu);
    EXPECT_EQ(buffer->samples.size(), 4'000u);
}

TEST_F(Worker, AWorkerThatFailsIsReportedAsSuch) {
    script.explode = true;
    auto s = start();
    ASSERT_TRUE(s);
    feed(16'000);
    auto note = finish_free_session(std::move(s));
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().display(), "the free-mode worker panicked");
}

// ---- the selection ----

TEST(FreeSelection, CaptureFilesTheSelectionWithItsProgram) {
    TempDir dir("free-sel");
    auto s = bare_session(dir.path());
    platform::fake::FakeFocus focus;
    EXPECT_EQ(capture_selection(*s, &focus, nullptr, quiet_logger()).error(), "nothing is selected");
    focus.ranges = std::vector<std::string>{" ", "\t"};
    EXPECT_EQ(capture_selection(*s, &focus, nullptr, quiet_logger()).error(), "nothing is selected");
    focus.ranges = std::vector<std::string>{"line one", "line two"};
    auto r = capture_selection(*s, &focus, nullptr, quiet_logger());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "line one\nline two");
    EXPECT_EQ(r->source, "");  // no focused program known
    EXPECT_EQ(r->n, 1u);
}
