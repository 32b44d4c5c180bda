// The built engine against files that are not what they should be, through the one file
// facility: meeting files it refuses (and says so), folders linked to another user's, exports,
// settings behind a link, a dictionary edit past the bound, a full disk, two engines on one
// home, and the files the user names, which are read whoever owns them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardened_fixture.h"

using namespace hardened;

namespace {

constexpr uid_t kNobody = 65534;

// Another user's file or folder, when this test may make one (it runs as root in CI).
bool give_away(const fs::path& p) { return ::geteuid() == 0 && ::lchown(p.c_str(), kNobody, kNobody) == 0; }

// A file of `bytes` that holds almost nothing on disk.
void sparse(const fs::path& path, std::uintmax_t bytes) {
    std::ofstream(path, std::ios::binary) << "{";
    fs::resize_file(path, bytes);
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

std::size_t entries_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// Another user's folder holding one note of theirs, outside the data folder.
fs::path their_notes(const Fixture& f) {
    const fs::path dir = f.outside() / "their-notes";
    fs::create_directories(dir);
    std::ofstream(dir / "2026-01-01T00-00-00.md") << "their private note\n";
    give_away(dir / "2026-01-01T00-00-00.md");
    give_away(dir);
    return dir;
}

std::string history_event(Engine& e) {
    e.send(R"({"type":"get_history"})");
    const std::string h = e.until_event("history", 10s);
    EXPECT_FALSE(h.empty());
    return h;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"meeting files over their bound, or a FIFO, are named in an error rather than shown empty",
         [](Fixture& f) {
             const fs::path dir = f.data() / "sessions" / "2026-12-01T10-00-00";
             fs::create_directories(dir);
             sparse(dir / "meta.json", std::uintmax_t{1} << 30);
             sparse(dir / "transcript.mic.jsonl", std::uintmax_t{1} << 30);
             sparse(dir / "notes.md", std::uintmax_t{1} << 30);
             ::mkfifo((dir / "transcript.sys.jsonl").c_str(), 0600);
         },
         [](Fixture& f, Engine& e) {
             const fs::path dir = f.data() / "sessions" / "2026-12-01T10-00-00";
             e.send(R"({"type":"list_meetings"})");
             bool ok = error_says(e, "meeting: cannot read " + (dir / "meta.json").string() +
                                         " (it is 1073741824 bytes, over the limit of 1048576)");
             EXPECT_FALSE(e.until_event("meetings", 10s).empty());
             e.send(R"({"type":"get_meeting","dir":)" + json_quoted(dir.string()) + "}");
             ok = error_says(e, "meeting: cannot read " + (dir / "transcript.mic.jsonl").string() +
                                    " (it is 1073741824 bytes, over the limit of 33554432)") &&
                  ok;
             ok = error_says(
                      e, "meeting: cannot read " + (dir / "transcript.sys.jsonl").string() + " (not a regular file)") &&
                  ok;
             ok = error_says(e, "meeting: cannot read " + (dir / "notes.md").string() +
                                    " (it is 1073741824 bytes, over the limit of 33554432)") &&
                  ok;
             EXPECT_FALSE(e.until_event("meeting_transcript", 10s).empty());
             return ok;
         }},
        {"meeting files that are not UTF-8 are read as none, as missing ones are, and named in no error",
         [](Fixture& f) {
             const fs::path dir = f.data() / "sessions" / "2026-12-01T10-00-00";
             fs::create_directories(dir);
             std::ofstream(dir / "meta.json", std::ios::binary)
                 << R"({"v":1,"id":"2026-12-01T10-00-00","started_at":"Caf)" << '\xE9' << R"(","mode":"mic-only"})";
             std::ofstream(dir / "transcript.mic.jsonl", std::ios::binary) << "{\"text\":\"caf\xE9\"}\n";
             std::ofstream(dir / "notes.md", std::ios::binary) << "# Caf\xE9\n";
         },
         [](Fixture& f, Engine& e) {
             const fs::path dir = f.data() / "sessions" / "2026-12-01T10-00-00";
             const std::size_t from = e.seen.size();
             for (int listing = 0; listing < 2; ++listing) {
                 e.send(R"({"type":"list_meetings"})");
                 const std::string meetings = e.until_event("meetings", 10s);
                 EXPECT_NE(meetings.find(R"("id":"2026-12-01T10-00-00","dir":)" + json_quoted(dir.string()) +
                                         R"(,"started_at":"2026-12-01T10:00:00Z","ended_at":"","mode":"")"),
                           std::string::npos)
                     << meetings;
             }
             e.send(R"({"type":"get_meeting","dir":)" + json_quoted(dir.string()) + "}");
             const std::string view = e.until_event("meeting_transcript", 10s);
             EXPECT_NE(view.find(R"("turns":[],"notes":"")"), std::string::npos) << view;
             for (std::size_t i = from; i < e.seen.size(); ++i) EXPECT_NE(event_type(e.seen[i]), "error") << e.seen[i];
             return !view.empty();
         }},
        {"exports are the owner's alone, in a folder of the owner's alone", nullptr,
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"export_history"})");
             const std::string done = e.until_event("exported", 10s);
             const fs::path file = event_text(done, "path");
             EXPECT_TRUE(fs::is_regular_file(file)) << done << ::testing::PrintToString(e.seen);
             EXPECT_EQ(mode_of(file), 0600u);
             EXPECT_EQ(mode_of(f.data() / "exports"), 0700u);
             return !done.empty();
         }},
        {"a legitimate 10 MiB dictionary is answered off the loop, which answers ping meanwhile",
         [](Fixture& f) {
             std::string big = "vocabulary = [\n";
             for (int i = 0; big.size() < (std::size_t{10} << 20); ++i)
                 big += "    \"Term" + std::to_string(i) + "\",\n";
             big += "]\n";
             std::ofstream(f.data() / "dictionary.toml", std::ios::binary) << big;
         },
         [](Fixture&, Engine& e) {
             e.send(R"({"type":"get_dictionary"})");
             e.send(R"({"type":"ping"})");
             const std::string first = e.until(
                 [](const std::string& l) { return event_type(l) == "pong" || event_type(l) == "dictionary"; }, 20s);
             EXPECT_EQ(event_type(first), "pong") << "ping waited for the dictionary";
             const std::string dict = event_type(first) == "dictionary" ? first : e.until_event("dictionary", 30s);
             if (event_text(dict, "text").size() < (std::size_t{10} << 20)) return false;

             // An edit of it is parsed twice and written: off the loop too.
             e.send(R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Quuxenberg"}]})");
             e.send(R"({"type":"ping"})");
             const std::string next = e.until(
                 [](const std::string& l) { return event_type(l) == "pong" || event_type(l) == "dictionary"; }, 20s);
             EXPECT_EQ(event_type(next), "pong") << "ping waited for the edit";
             const std::string edited = event_type(next) == "dictionary" ? next : e.until_event("dictionary", 30s);
             return event_text(edited, "text").find("\"Quuxenberg\"") != std::string::npos;
         }},
        {"dictionary commands keep their order when one of them runs off the loop", nullptr,
         [](Fixture& f, Engine& e) {
             // A raw text large enough for the worker, then a small edit and a read: the edit
             // applies to the written text and the read shows both.
             std::string big = "vocabulary = [\n";
             for (int i = 0; big.size() < (std::size_t{1} << 20); ++i)
                 big += "    \"Term" + std::to_string(i) + "\",\n";
             big += "]\n";
             e.send(R"({"type":"set_dictionary","text":)" + json_quoted(big) + "}");
             e.send(R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Quuxenberg"}]})");
             e.send(R"({"type":"get_dictionary"})");
             std::vector<std::string> answers;
             while (answers.size() < 3) {
                 const std::string l = e.until(
                     [](const std::string& x) { return event_type(x) == "dictionary" || event_type(x) == "error"; },
                     30s);
                 if (l.empty()) break;
                 answers.push_back(l);
             }
             EXPECT_EQ(answers.size(), 3u) << ::testing::PrintToString(e.seen);
             if (answers.size() != 3) return false;
             for (const std::string& a : answers) EXPECT_EQ(event_type(a), "dictionary") << a;
             EXPECT_EQ(event_text(answers[0], "text"), big);
             const std::string file = zorvik::read_file(f.data() / "dictionary.toml").value_or("");
             EXPECT_NE(file.find("Term0"), std::string::npos);
             EXPECT_NE(file.find("\"Quuxenberg\""), std::string::npos);
             return event_text(answers[2], "text") == file && event_text(answers[1], "text") == file;
         }},
        {"a dictionary edit whose result passes the bound is refused, and many edits in one command answer at once",
         nullptr,
         [](Fixture& f, Engine& e) {
             std::string edits;
             for (int i = 0; i < 20000; ++i)
                 edits += std::string(edits.empty() ? "" : ",") + R"({"op":"add_vocabulary","term":"Term)" +
                          std::to_string(i) + R"("})";
             // Linear in the edits: answered in moments, not minutes (the bound below stretches only
             // for a loaded machine).
             e.send(R"({"type":"edit_dictionary","edits":[)" + edits + "]}");
             const std::string dict = e.until_event("dictionary", 10s);
             EXPECT_NE(event_text(dict, "text").find("Term19999"), std::string::npos)
                 << ::testing::PrintToString(e.seen);

             // Every other edit re-reads the whole file: a command carries a bounded number of them.
             const std::string before = zorvik::read_file(f.data() / "dictionary.toml").value_or("");
             std::string removals;
             for (int i = 0; i < 1001; ++i)
                 removals += std::string(removals.empty() ? "" : ",") + R"({"op":"remove_vocabulary","term":"Term)" +
                             std::to_string(i) + R"("})";
             e.send(R"({"type":"edit_dictionary","edits":[)" + removals + "]}");
             EXPECT_TRUE(error_says(e,
                                    "dictionary: 1001 changes in one edit are too many (at most 1000 besides "
                                    "additions) \u2014 nothing written; use the raw editor for a bulk change"));
             EXPECT_EQ(zorvik::read_file(f.data() / "dictionary.toml").value_or(""), before);

             // A file near the bound: one more sentence-long term would pass it.
             std::string big = "vocabulary = [\n";
             for (int i = 0; big.size() < (std::size_t{16} << 20) - 200; ++i)
                 big += "    \"" + std::string(90, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\",\n";
             big += "]\n";
             std::ofstream(f.data() / "dictionary.toml", std::ios::binary) << big;
             std::string near;
             for (int i = 0; i < 10; ++i)
                 near += std::string(near.empty() ? "" : ",") + R"({"op":"add_vocabulary","term":"Near)" +
                         std::to_string(i) + R"( the bound"})";
             e.send(R"({"type":"edit_dictionary","edits":[)" + near + "]}");
             const bool refused = error_says(e, "that edit would make the dictionary over the limit of 16 MiB");
             EXPECT_EQ(fs::file_size(f.data() / "dictionary.toml"), big.size()) << "the file changed";
             return refused;
         }},
    };
    return all;
}

// The full disk, on small tmpfs mounts of the notes and recordings folders.
const std::vector<Case>& full_disk_cases() {
    static const std::vector<Case> all = {
        {"a new note on a full disk leaves nothing half-written, and the transcript of a renamed recording stays whole",
         [](Fixture& f) {
             // A small disk of its own for the notes and the recordings.
             fs::create_directories(f.data() / "notes");
             ASSERT_EQ(::mount("tmpfs", (f.data() / "notes").c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
             ASSERT_EQ(::mount("tmpfs", f.recordings().c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
             std::ofstream(f.video()) << "video";
             std::string transcript = "# Screen recording\n\n";
             while (transcript.size() < 40 * 1024) transcript += "a line of what was said in the recording\n";
             std::ofstream(f.sidecar("transcript.md")) << transcript;
             // Space for a small file is left, never for a second transcript.
             std::ofstream(f.recordings() / "filler", std::ios::binary) << std::string(12 * 1024, 'f');
             std::ofstream(f.data() / "notes" / "filler", std::ios::binary) << std::string(60 * 1024, 'f');
         },
         [](Fixture& f, Engine& e) {
             const std::string before = zorvik::read_file(f.sidecar("transcript.md")).value_or("");
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) +
                    R"(,"title":"A much longer title than the recording had"})");
             const bool refused = error_says(e, "still has the old heading");
             EXPECT_TRUE(has_error(e, "No space left on device")) << ::testing::PrintToString(e.seen);
             EXPECT_EQ(zorvik::read_file(f.sidecar("transcript.md")).value_or(""), before)
                 << "the transcript lost bytes";
             e.send(R"({"type":"save_note","text":")" + std::string(8000, 'n') + R"("})");
             const bool note_refused = error_says(e, "note: cannot save");
             EXPECT_EQ(entries_in(f.data() / "notes"), 1u) << "a half-written note was left";
             std::size_t temps = 0;
             for (const auto& d : fs::directory_iterator(f.recordings()))
                 if (d.path().filename().string().find(".tmp") != std::string::npos) ++temps;
             EXPECT_EQ(temps, 0u);
             return refused && note_refused;
         },
         [](Fixture& f) {
             ::umount(f.recordings().c_str());
             ::umount((f.data() / "notes").c_str());
         }},
    };
    return all;
}

// Whether this test may mount a small tmpfs (root with the right to mount, as in CI).
bool can_mount_tmpfs() {
    const fs::path probe = fs::temp_directory_path() / ("zorvik-mount-probe-" + std::to_string(::getpid()));
    fs::create_directories(probe);
    const bool ok = ::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (ok) ::umount(probe.c_str());
    fs::remove(probe);
    return ok;
}

// Another user's files and folders, which only root can make here.
const std::vector<Case>& other_user_cases() {
    static const std::vector<Case> all = {
        {"notes linked to another user's folder: nothing of theirs shown, written or chmod-ed",
         [](Fixture& f) { fs::create_symlink(their_notes(f), f.data() / "notes"); },
         [](Fixture& f, Engine& e) {
             const std::string h = history_event(e);
             EXPECT_EQ(h.find("their private note"), std::string::npos) << h;
             e.send(R"({"type":"save_note","text":"mine"})");
             const bool refused = error_says(e, "it belongs to another user");
             EXPECT_EQ(entries_in(f.outside() / "their-notes"), 1u);
             return refused;
         }},
        {"another user's note inside the user's own notes folder is not shown",
         [](Fixture& f) {
             fs::create_directories(f.data() / "notes");
             std::ofstream(f.data() / "notes" / "2026-01-01T00-00-00.md") << "planted by someone else\n";
             give_away(f.data() / "notes" / "2026-01-01T00-00-00.md");
             std::ofstream(f.data() / "notes" / "2026-01-02T00-00-00.md") << "my own note\n";
         },
         [](Fixture&, Engine& e) {
             const std::string h = history_event(e);
             EXPECT_EQ(h.find("planted by someone else"), std::string::npos) << h;
             return h.find("my own note") != std::string::npos;
         }},
        {"exports and recordings linked to another user's folder get nothing written there",
         [](Fixture& f) {
             fs::create_directories(f.outside() / "their-exports");
             give_away(f.outside() / "their-exports");
             fs::create_symlink(f.outside() / "their-exports", f.data() / "exports");
             fs::remove_all(f.recordings());
             fs::create_directories(f.outside() / "their-recordings");
             std::ofstream(f.outside() / "their-recordings" / (std::string(kStem) + ".mp4")) << "video";
             give_away(f.outside() / "their-recordings");
             fs::create_symlink(f.outside() / "their-recordings", f.recordings());
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"export_history"})");
             bool ok = error_says(e, "it belongs to another user");
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
             e.send(R"({"type":"ping"})");
             EXPECT_FALSE(e.until_event("pong", 10s).empty());
             for (const auto& l : e.seen) EXPECT_NE(event_type(l), "recording_notes") << l;
             ok = ok && entries_in(f.outside() / "their-exports") == 0 &&
                  entries_in(f.outside() / "their-recordings") == 1;
             return ok;
         }},
    };
    return all;
}

}  // namespace

TEST(HardenedFiles, EachRowAgainstTheBuiltEngine) {
    for (const Case& c : cases()) run_case(c);
}

TEST(HardenedFiles, AFullDiskLeavesNothingHalfWritten) {
    if (!can_mount_tmpfs()) GTEST_SKIP() << "a small tmpfs cannot be mounted here, so the full-disk row cannot run";
    for (const Case& c : full_disk_cases()) run_case(c);
}

TEST(HardenedFiles, AnotherUsersFilesAgainstTheBuiltEngine) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file here";
    for (const Case& c : other_user_cases()) run_case(c);
}

// A notes folder and the recordings folder moved elsewhere through links, and the settings
// kept in a dotfiles folder through a link, all the user's own: read, written, links kept.
// Broken settings behind the link are kept once, in the data folder, and never again on save.
TEST(HardenedFiles, TheUsersOwnLinksKeepWorking) {
    Fixture f;
    const fs::path elsewhere = f.home.path() / "bigdisk";
    fs::create_directories(elsewhere / "notes");
    fs::create_directories(elsewhere / "dotfiles");
    fs::remove_all(f.recordings());
    fs::create_directories(elsewhere / "recordings");
    fs::create_symlink(elsewhere / "recordings", f.recordings());
    fs::create_symlink(elsewhere / "notes", f.data() / "notes");
    std::ofstream(elsewhere / "dotfiles" / "config.toml") << "buttons = [\n";
    fs::create_symlink(elsewhere / "dotfiles" / "config.toml", f.data() / "config.toml");
    std::ofstream(f.video()) << "video";
    std::ofstream(f.sidecar("transcript.md")) << "# Screen recording\n\nwhat was said\n";

    auto e = f.home.start_engine(f.env);
    ASSERT_FALSE(e->until_event("ready", 20s).empty()) << ::testing::PrintToString(e->seen);
    ASSERT_TRUE(error_says(*e, "your file is kept as " + (f.data() / "config.toml.broken-").string()));

    e->send(R"({"type":"set_config","sounds":false})");
    EXPECT_FALSE(e->until_event("config", 10s).empty());
    e->send(R"({"type":"save_note","text":"kept on the big disk"})");
    EXPECT_FALSE(e->until_event("note_saved", 10s).empty()) << ::testing::PrintToString(e->seen);
    e->send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
    const std::string renamed = e->until_event("recording_notes", 10s);
    EXPECT_EQ(event_text(renamed, "title"), "Mine") << ::testing::PrintToString(e->seen);
    const std::string h = history_event(*e);
    EXPECT_NE(h.find("kept on the big disk"), std::string::npos) << h;
    e->send(R"({"type":"shutdown"})");
    e->rest(20s);
    EXPECT_EQ(e->wait_exit(10s), 0);

    EXPECT_TRUE(fs::is_symlink(f.data() / "config.toml"));
    EXPECT_TRUE(fs::is_symlink(f.data() / "notes"));
    EXPECT_TRUE(fs::is_symlink(f.recordings()));
    EXPECT_NE(zorvik::read_file(elsewhere / "dotfiles" / "config.toml").value_or("").find("sounds = false"),
              std::string::npos);
    EXPECT_EQ(entries_in(elsewhere / "dotfiles"), 1u) << "a copy was made beside the link's target";
    std::size_t kept = 0;
    for (const auto& d : fs::directory_iterator(f.data()))
        if (d.path().filename().string().starts_with("config.toml.broken-")) ++kept;
    EXPECT_EQ(kept, 1u) << "the same broken settings were kept twice";
    EXPECT_EQ(entries_in(elsewhere / "notes"), 1u);
    EXPECT_TRUE(fs::exists(f.sidecar("notes.json")));
    EXPECT_NE(zorvik::read_file(f.sidecar("transcript.md")).value_or("").find("Mine"), std::string::npos);
}

// A team's dictionary, a managed settings file and a shared vocabulary library, all another
// user's, named through the environment: read and used; edits to them refused with a clear
// error, and nothing of theirs changed.
TEST(HardenedFiles, FilesTheUserNamesAreReadWhoeverOwnsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file here";
    Fixture f;
    const fs::path team = f.home.path() / "team";
    fs::create_directories(team / "packs");
    std::ofstream(team / "dictionary.toml") << "vocabulary = [\"Kubernetes\"]\n";
    std::ofstream(team / "config.toml") << "sounds = false\n";
    std::ofstream(team / "packs" / "infra.toml") << "title = \"Team infra\"\nvocabulary = [\"Terraform\"]\n";
    for (const fs::path& p :
         {team / "dictionary.toml", team / "config.toml", team / "packs" / "infra.toml", team / "packs", team})
        ASSERT_TRUE(give_away(p));
    const auto before = snapshot(team);
    f.env.emplace_back("ZORVIK_DICTIONARY", (team / "dictionary.toml").string());
    f.env.emplace_back("ZORVIK_CONFIG", (team / "config.toml").string());
    f.env.emplace_back("ZORVIK_PACKS_DIR", (team / "packs").string());

    auto e = f.home.start_engine(f.env);
    ASSERT_FALSE(e->until_event("ready", 20s).empty()) << ::testing::PrintToString(e->seen);
    e->send(R"({"type":"get_dictionary"})");
    const std::string dict = e->until_event("dictionary", 10s);
    EXPECT_NE(dict.find("Kubernetes"), std::string::npos) << dict;
    EXPECT_NE(dict.find("Team infra"), std::string::npos) << dict;
    e->send(R"({"type":"get_config"})");
    const std::string config = e->until_event("config", 10s);
    EXPECT_NE(config.find("\"sounds\":false"), std::string::npos) << config;
    for (const auto& l : e->seen)
        if (event_type(l) == "error") { EXPECT_EQ(l.find(team.string()), std::string::npos) << l; }

    e->send(R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Quuxenberg"}]})");
    EXPECT_TRUE(error_says(
        *e, "dictionary: could not write " + (team / "dictionary.toml").string() + ": it belongs to another user"));
    e->send(R"({"type":"set_config","sounds":true})");
    EXPECT_TRUE(
        error_says(*e, "config: failed to write " + (team / "config.toml").string() + ": it belongs to another user"));
    e->send(R"({"type":"shutdown"})");
    e->rest(20s);
    EXPECT_EQ(e->wait_exit(10s), 0);
    EXPECT_EQ(snapshot(team), before) << "a file the user named but does not own was changed";
}

// Two engines on one home: the second says so and stops, and the first keeps every edit.
TEST(HardenedFiles, ASecondEngineOnOneHomeRefusesToStart) {
    Fixture f;
    auto first = f.home.start_engine(f.env);
    ASSERT_FALSE(first->until_event("ready", 20s).empty()) << ::testing::PrintToString(first->seen);
    auto second = f.home.start_engine(f.env);
    EXPECT_TRUE(error_says(*second, "another Zorvik engine is already running on " + f.data().string()));
    EXPECT_EQ(second->wait_exit(20s), 1);
    for (const auto& l : second->seen) EXPECT_NE(event_type(l), "ready") << l;
    for (int i = 0; i < 40; ++i)
        first->send(R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Word)" + std::to_string(i) +
                    R"("}]})");
    first->send(R"({"type":"get_dictionary"})");
    const std::string dict = first->until(
        [](const std::string& l) { return event_type(l) == "dictionary" && l.find("Word39") != std::string::npos; },
        20s);
    for (int i = 0; i < 40; ++i) EXPECT_NE(dict.find("Word" + std::to_string(i) + "\\\""), std::string::npos) << i;
    first->send(R"({"type":"shutdown"})");
    first->rest(20s);
    EXPECT_EQ(first->wait_exit(10s), 0);
}
