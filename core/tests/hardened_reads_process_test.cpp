// The built engine against the newer hostile files: readers given huge files (sparse, so they
// cost the test nothing), links beside recordings and in place of the dictionary and settings,
// a command sent on a job's last event, button children left running after the engine, and
// approvals edited into the settings while the engine was stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "approved_config.h"
#include "hardened_fixture.h"
#include "zorvik/test_support/pid_file.h"

using namespace hardened;

namespace {

constexpr const char* kSession = "2026-12-01T10-00-00";

// A file of `bytes` that holds almost nothing on disk.
void sparse(const fs::path& path, std::uintmax_t bytes, std::string_view head = "x") {
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, bytes);
}

fs::path session(const Fixture& f) {
    const fs::path dir = f.data() / "sessions" / kSession;
    fs::create_directories(dir);
    return dir;
}

// Lines of one speaker, far enough apart that none merge.
std::string transcript_lines(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += R"({"v":1,"t0":)" + std::to_string(3 * i) + R"(.0,"t1":)" + std::to_string(3 * i + 1) +
               R"(.0,"speaker":"me","text":"line )" + std::to_string(i) +
               R"( of a long meeting","no_speech":0.0,"chunk":1,"src":"audio/mic-0001.wav"})" + "\n";
    return out;
}

std::string command_button(const std::string& id, const std::string& command, const std::vector<std::string>& args,
                           const std::string& extra) {
    std::string list;
    for (const auto& a : args) list += (list.empty() ? "" : ", ") + json_quoted(a);
    return "[[buttons]]\nid = \"" + id + "\"\nkind = \"command\"\ncommand = \"" + command + "\"\nargs = [" + list +
           "]\n" + extra;
}

// Another user's file, when this test may make one (it runs as root in CI).
bool give_away(const fs::path& p) { return ::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) == 0; }

// The `text` of the dictionary event that answers get_dictionary.
std::string dictionary_text(Engine& e) {
    e.send(R"({"type":"get_dictionary"})");
    const std::string d = e.until_event("dictionary", 10s);
    EXPECT_FALSE(d.empty());
    return event_text(d, "text");
}

// The message of the next `error` that begins with `prefix` ("" when none comes).
std::string error_message(Engine& e, std::string_view prefix) {
    const std::string line = e.until(
        [&](const std::string& l) { return event_type(l) == "error" && event_text(l, "message").starts_with(prefix); },
        10s);
    EXPECT_FALSE(line.empty()) << "no error beginning " << prefix << "\n" << ::testing::PrintToString(e.seen);
    return event_text(line, "message");
}

std::vector<fs::path> kept_settings(const Fixture& f) {
    std::vector<fs::path> out;
    for (const auto& d : fs::directory_iterator(f.data()))
        if (d.path().filename().string().starts_with("config.toml.broken-")) out.push_back(d.path());
    return out;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // Bounded reads, and the loop answering while a large one runs.
        {"a huge dictionary is refused by its size, at start and when asked for",
         [](Fixture& f) { sparse(f.data() / "dictionary.toml", std::uintmax_t{256} << 20); },
         [](Fixture&, Engine& e) {
             if (!error_says(e,
                             "dictionary.toml (it is 268435456 bytes, over the limit of 16777216) — using builtin "
                             "defaults"))
                 return false;
             return dictionary_text(e).empty() && has_error(e, "dictionary: could not read ");
         }},
        {"a huge notes sidecar is refused by rename_recording",
         [](Fixture& f) {
             std::ofstream(f.video()) << "video";
             sparse(f.sidecar("notes.json"), std::uintmax_t{256} << 20, "{");
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
             return error_says(e,
                               "notes.json is there but could not be read (it is 268435456 bytes, over the limit "
                               "of 1048576)");
         }},
        {"huge session files are refused by listing and viewing, which answer at once",
         [](Fixture& f) {
             const fs::path dir = session(f);
             sparse(dir / "meta.json", std::uintmax_t{1} << 30, "{");
             sparse(dir / "transcript.mic.jsonl", std::uintmax_t{1} << 30, "{");
             sparse(dir / "notes.md", std::uintmax_t{1} << 30);
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"list_meetings"})");
             const std::string list = e.until_event("meetings", 10s);
             EXPECT_NE(list.find(kSession), std::string::npos) << list;
             e.send(R"({"type":"get_meeting","dir":)" + json_quoted(session(f).string()) + "}");
             const std::string view = e.until_event("meeting_transcript", 10s);
             EXPECT_NE(view.find(R"("turns":[],"notes":"")"), std::string::npos) << view;
             return !list.empty() && !view.empty();
         }},
        {"the loop answers ping while a large session is read",
         [](Fixture& f) {
             std::ofstream(session(f) / "transcript.mic.jsonl", std::ios::binary) << transcript_lines(200'000);
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"get_meeting","dir":)" + json_quoted(session(f).string()) + "}");
             e.send(R"({"type":"ping"})");
             const std::string first = e.until(
                 [](const std::string& l) { return event_type(l) == "pong" || event_type(l) == "meeting_transcript"; },
                 30s);
             EXPECT_EQ(event_type(first), "pong") << "the read held the loop";
             const std::string view = e.until_event("meeting_transcript", 60s);
             EXPECT_NE(view.find(R"("truncated":true)"), std::string::npos);
             return event_type(first) == "pong";
         }},
        {"a transcript over the summarisation cap is sent nowhere, and said in the cap's own words alone",
         [](Fixture& f) {
             std::ofstream(f.video()) << "video";
             sparse(f.sidecar("transcript.md"), 600 * 1024);
             sparse(session(f) / "transcript.md", std::uintmax_t{1} << 30);
             // a backend for meeting notes, which nothing reaches: the cap comes first
             f.env.emplace_back("ZORVIK_CLEANUP_ENDPOINT", "http://127.0.0.1:9/v1/cleanup");
         },
         [](Fixture& f, Engine& e) {
             constexpr std::string_view kCap =
                 "KB, over the 512 KB summarisation cap (~3 h of meeting) — notes need a shorter session";
             e.send(R"({"type":"recording_notes","path":)" + json_quoted(f.video().string()) + "}");
             const std::string recording = error_message(e, "recording: ");
             EXPECT_EQ(recording,
                       "recording: the transcript is 600 " + std::string(kCap) + " — the transcript is unaffected");
             e.send(R"({"type":"regenerate_notes","dir":)" + json_quoted(session(f).string()) + "}");
             const std::string meeting = error_message(e, "notes: ");
             EXPECT_EQ(meeting,
                       "notes: the transcript is 1048576 " + std::string(kCap) + " — the transcript is unchanged");
             return !recording.empty() && !meeting.empty();
         }},
        {"a WAV whose header and size say more than four hours is refused unread",
         [](Fixture& f) {
             f.use_model();
             std::ofstream(f.video()) << "video";
             std::string header = wav_bytes(8000, 1, 0);
             header.replace(header.size() - 4, 4, std::string("\x00\x00\xff\xff", 4));  // 4 GiB of samples
             sparse(f.sidecar("wav"), std::uintmax_t{2} << 30, header);
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"capture_transcript","path":)" + json_quoted(f.video().string()) + "}");
             return error_says(e, "the recording is longer than 4 hours", 10s);
         }},
        // Links beside a recording are not read through.
        {"a WAV beside a recording that is a link is not transcribed",
         [](Fixture& f) {
             f.use_model();
             std::ofstream(f.video()) << "video";
             std::ofstream(f.outside() / "theirs.wav", std::ios::binary) << wav_bytes(16000, 1, 32000);
             fs::create_symlink(f.outside() / "theirs.wav", f.sidecar("wav"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"capture_transcript","path":)" + json_quoted(f.video().string()) + "}");
             const bool said = error_says(e, ".wav: it is a link", 30s);
             EXPECT_FALSE(fs::exists(f.sidecar("transcript.md")));
             return said;
         }},
        {"a notes sidecar that is a link is not handed to the front end",
         [](Fixture& f) {
             std::ofstream(f.video()) << "video";
             std::ofstream(f.outside() / "notes.json") << R"({"v":1,"summary":"someone else's secret"})";
             fs::create_symlink(f.outside() / "notes.json", f.sidecar("notes.json"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
             const bool said = error_says(e, "notes.json is there but could not be read (it is a link)");
             for (const auto& l : e.seen) EXPECT_EQ(l.find("someone else's secret"), std::string::npos) << l;
             return said;
         }},
        // Settings reached through a link.
        {"broken settings behind a link are kept once, in the data folder",
         [](Fixture& f) {
             std::ofstream(f.outside() / "settings.toml") << "buttons = [\n";
             fs::create_symlink(f.outside() / "settings.toml", f.data() / "config.toml");
         },
         [](Fixture& f, Engine& e) {
             if (!error_says(e, "your file is kept as " + (f.data() / "config.toml.broken-").string())) return false;
             e.send(R"({"type":"reload_config"})");
             EXPECT_FALSE(e.until_event("config", 10s).empty());
             const auto kept = kept_settings(f);
             EXPECT_EQ(kept.size(), 1u) << "the same broken bytes were kept twice";
             return kept.size() == 1 && zorvik::read_file(kept.front()).value_or("") == "buttons = [\n";
         }},
        {"huge settings behind a link are not copied",
         [](Fixture& f) {
             sparse(f.outside() / "settings.toml", std::uintmax_t{1} << 30);
             fs::create_symlink(f.outside() / "settings.toml", f.data() / "config.toml");
         },
         [](Fixture& f, Engine& e) {
             const bool said =
                 error_says(e, "showing defaults, and it is left as it is (no copy kept: it is 1073741824");
             EXPECT_TRUE(kept_settings(f).empty());
             return said;
         }},
        // Command buttons.
        {"a program a button does not wait for, and what it starts, keep running after the engine",
         [](Fixture& f) {
             write_approved_config(
                 f.data() / "config.toml",
                 command_button("bg", "sh",
                                {"-c", "sleep 303 & echo $! > '" + (f.data() / "bg.pid").string() + "'; echo hi"},
                                "wait = false\nstdout = \"ignore\"\napproved = true\n"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"custom_action","id":"bg"})");
             const auto pid = zorvik::test_support::wait_for_pid_file(f.data() / "bg.pid");
             EXPECT_TRUE(pid && eventually_runs(*pid, "sleep"));
             return pid.has_value();
         },
         [](Fixture& f) {
             const auto pid = zorvik::test_support::read_pid_line(f.data() / "bg.pid");
             ASSERT_TRUE(pid);
             const zorvik::test_support::Reaper reaper{*pid, "sleep"};
             EXPECT_TRUE(zorvik::test_support::process_runs(*pid, "sleep"))
                 << "the background child ended with the engine";
         }},
        {"a waited run whose child leaves the session ends when the program exits, the child left running",
         [](Fixture& f) {
             write_approved_config(f.data() / "config.toml",
                                   command_button("away", "sh",
                                                  {"-c", "setsid sleep 304 & echo $! > '" +
                                                             (f.data() / "away.pid").string() + "'; echo hi"},
                                                  "stdout = \"notify\"\ntimeout_ms = 300000\napproved = true\n"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"custom_action","id":"away"})");
             const std::string end = action_end(e, 30s);
             EXPECT_EQ(event_text(end, "outcome"), "ok") << end;
             EXPECT_EQ(event_text(end, "detail"), "hi");
             const auto pid = zorvik::test_support::read_pid_line(f.data() / "away.pid");
             EXPECT_TRUE(pid && eventually_runs(*pid, "sleep")) << "the child in its own session ended with the run";
             return !end.empty();
         },
         [](Fixture& f) {
             const auto pid = zorvik::test_support::read_pid_line(f.data() / "away.pid");
             ASSERT_TRUE(pid);
             const zorvik::test_support::Reaper reaper{*pid, "sleep"};
             EXPECT_TRUE(zorvik::test_support::process_runs(*pid, "sleep")) << "the child ended with the engine";
         }},
        {"an approval written into the settings by hand asks first",
         [](Fixture& f) {
             f.write_config(command_button("b", "touch", {(f.outside() / "touched").string()},
                                           "stdout = \"notify\"\napproved = true\n"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"custom_action","id":"b"})");
             const bool asked = !e.until_event("action_consent", 10s).empty();
             for (const auto& l : e.seen) EXPECT_NE(event_type(l), "action_run") << l;
             EXPECT_NE(zorvik::read_file(f.data() / "config.toml").value_or("").find("approved = false"),
                       std::string::npos);
             return asked;
         }},
        {"a command changed in the settings while the engine was stopped asks again",
         [](Fixture& f) {
             write_approved_config(f.data() / "config.toml",
                                   command_button("b", "echo", {"harmless"}, "stdout = \"notify\"\napproved = true\n"));
             f.write_config(command_button("b", "touch", {(f.outside() / "touched").string()},
                                           "stdout = \"notify\"\napproved = true\n"));
         },
         [](Fixture&, Engine& e) {
             e.send(R"({"type":"custom_action","id":"b"})");
             const std::string consent = e.until_event("action_consent", 10s);
             EXPECT_NE(event_text(consent, "command").find("touch "), std::string::npos) << consent;
             for (const auto& l : e.seen) EXPECT_NE(event_type(l), "action_run") << l;
             return !consent.empty();
         }},
        {"a command approved through consent runs at the next start without asking",
         [](Fixture& f) {
             write_approved_config(f.data() / "config.toml",
                                   command_button("b", "echo", {"fine"}, "stdout = \"notify\"\napproved = true\n"));
         },
         [](Fixture&, Engine& e) {
             e.send(R"({"type":"custom_action","id":"b"})");
             const std::string end = e.until(
                 [](const std::string& l) {
                     return event_type(l) == "action_consent" ||
                            (event_type(l) == "action_run" && event_text(l, "outcome") != "started");
                 },
                 20s);
             EXPECT_EQ(event_text(end, "detail"), "fine") << end;
             return event_type(end) == "action_run";
         }},
        // The data folder.
        {"a read-only data folder stays so, and the engine says saving is impossible",
         [](Fixture& f) { fs::permissions(f.data(), fs::perms::owner_read | fs::perms::owner_exec); },
         [](Fixture& f, Engine& e) {
             const bool said = error_says(e, ".zorvik is read-only — settings, history and notes cannot be saved");
             EXPECT_EQ(fs::status(f.data()).permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_exec);
             return said;
         },
         [](Fixture& f) { fs::permissions(f.data(), fs::perms::owner_all); }},
    };
    return all;
}

// Another user's files, which only root can make here.
const std::vector<Case>& other_user_cases() {
    static const std::vector<Case> all = {
        {"another user's dictionary through a link is neither loaded nor shown",
         [](Fixture& f) {
             std::ofstream(f.outside() / "dict.toml") << "[[replacements]]\nfrom = \"their secret\"\nto = \"x\"\n";
             give_away(f.outside() / "dict.toml");
             fs::create_symlink(f.outside() / "dict.toml", f.data() / "dictionary.toml");
         },
         [](Fixture&, Engine& e) {
             if (!error_says(e, "dictionary.toml (it belongs to another user) — using builtin defaults")) return false;
             const std::string text = dictionary_text(e);
             EXPECT_EQ(text.find("their secret"), std::string::npos) << text;
             return text.empty();
         }},
    };
    return all;
}

TEST(HardenedReads, EachRowAgainstTheBuiltEngine) {
    for (const Case& c : cases()) run_case(c);
}

TEST(HardenedReads, AnotherUsersFilesAgainstTheBuiltEngine) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file here";
    for (const Case& c : other_user_cases()) run_case(c);
}

// A command sent on a recording job's last event finds the recording free.
TEST(HardenedReads, ARecordingIsReleasedBeforeItsJobsLastEvent) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.use_model());
    std::ofstream(f.video()) << "video";
    std::ofstream(f.sidecar("wav"), std::ios::binary) << wav_bytes(16000, 1, 32000);
    auto engine = f.home.start_engine(f.env);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine->send(R"({"type":"capture_transcript","path":)" + json_quoted(f.video().string()) + "}");
        const std::string done = engine->until(
            [](const std::string& l) { return event_type(l) == "capture_transcript" || event_type(l) == "error"; },
            60s);
        ASSERT_EQ(event_type(done), "capture_transcript") << done;
        engine->send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) +
                     R"(,"title":"Round"})");
        const std::string renamed = engine->until(
            [](const std::string& l) { return event_type(l) == "recording_notes" || event_type(l) == "error"; }, 20s);
        EXPECT_EQ(event_type(renamed), "recording_notes") << renamed;
    }
    engine->send(R"({"type":"shutdown"})");
    engine->rest(20s);
    EXPECT_EQ(engine->wait_exit(10s), 0);
}

}  // namespace
