// Self-update inside the program users get, on the test desktop: the Updates panel checks a
// stand-in release service on 127.0.0.1, installs a package signed with a key made for the test
// over a copy of zorvik-ui, and "Restart Zorvik" starts the new program, which reports its
// version. Refused packages leave the copy as it was.
#include "support/desktop_fixture.h"
#include "support/update_kit.h"
#include "update/updater.h"

using namespace zorvik::test_desktop;
using zorvik::shell::test::make_tar;
using zorvik::shell::test::SigningKey;
using zorvik::shell::test::TarItem;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Updates : public Desktop {
protected:
    SigningKey key;
    std::string document, package;
    std::function<void(httplib::Response&)> serve_package = [this](httplib::Response& res) {
        // In pieces, a little apart, so the page sees the download move.
        const std::string body = package;
        res.set_content_provider(
            body.size(), "application/x-tar", [body](std::size_t off, std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(120ms);
                return sink.write(body.data() + off, std::min<std::size_t>(128 * 1024, body.size() - off));
            });
    };
    zorvik::test_support::StandIn service{[this](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/release/latest.json") return zorvik::test_support::reply(res, 200, document);
        if (req.path == "/zorvik.tar") return serve_package(res);
        res.status = 404;
    }};
    fs::path install_dir, report;

    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped()) return;
        install_dir = dir / "install";
        report = dir / "report.txt";
        fs::create_directories(install_dir);
        fs::copy_file(real_program, install_dir / "zorvik-ui");
    }

    void offer(const std::string& version, const std::string& signed_as, const SigningKey& signer) {
        package = make_tar({{"zorvik-ui", read_all(ZORVIK_REPORTING_UI), '0', 0755},
                            {"share/", "", '5'},
                            {"share/padding.bin", std::string(1536 * 1024, 'p')}});
        document = zorvik::shell::test::release_json(version, "Faster start", service.base() + "/zorvik.tar",
                                                     signer.sign(package, "timestamp:1\tversion:" + signed_as),
                                                     zorvik::shell::update::build_platform());
    }

    Ui start_ui(bool restart) {
        return start({},
                     {{"ZORVIK_PAGE_SCRIPT", page_script("updates_drive.js", {{"@RESTART@", restart ? "1" : "0"}})},
                      {"ZORVIK_PAGE_CONSOLE", "1"},
                      {"ZORVIK_UPDATE_ENDPOINT", service.base() + "/release/latest.json"},
                      {"ZORVIK_UPDATE_PUBKEY", key.public_config()},
                      {"ZORVIK_TEST_REPORT", report.string()}},
                     install_dir / "zorvik-ui");
    }
    std::chrono::seconds limit() const {
        return std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    }
};

TEST_F(Updates, CheckInstallWithPercentagesAndRestartIntoTheNewProgram) {
    offer("0.9.1", "0.9.1", key);
    auto ui = start_ui(true);
    ASSERT_TRUE(wait_log(ui, "updates-script: done", limit()));
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("updates-script: FAIL"), std::string::npos) << log;
    EXPECT_NE(log.find("updates-script: button Install 0.9.1"), std::string::npos) << log;
    EXPECT_NE(log.find("Version 0.9.1 is available — Faster start. Installing takes a few seconds; Zorvik restarts "
                       "when you say so."),
              std::string::npos)
        << log;
    std::set<int> percents;
    for (std::size_t at = 0; (at = log.find("Downloading — ", at)) != std::string::npos; ++at)
        percents.insert(std::atoi(log.c_str() + at + std::string_view("Downloading — ").size()));
    EXPECT_GE(percents.size(), 3u) << log;
    EXPECT_LT(*percents.begin(), 100) << log;
    EXPECT_NE(log.find("Installed. The new version runs from the next start"), std::string::npos) << log;
    EXPECT_NE(log.find("updates-script: restarting"), std::string::npos) << log;
    // The restart replaces the process with the program now in the folder, which reports and ends.
    EXPECT_EQ(wait_exit(ui.pid, std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(30s))), 0);
    EXPECT_EQ(read_all(report), "version 0.9.1 args\n");
    EXPECT_EQ(read_all(install_dir / "zorvik-ui"), read_all(ZORVIK_REPORTING_UI));
    EXPECT_EQ(read_all(install_dir / "share" / "padding.bin").size(), 1536u * 1024);
}

TEST_F(Updates, RefusedPackagesChangeNothing) {
    SigningKey stranger;
    const std::string before = read_all(install_dir / "zorvik-ui");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* shown;
    } cases[] = {
        {"bad signature", [&] { offer("0.9.1", "0.9.1", stranger); },
         "Update failed: the package was signed with another key than this build's. Nothing was changed."},
        {"truncated",
         [&] {
             offer("0.9.1", "0.9.1", key);
             serve_package = [this](httplib::Response& res) {
                 const std::string body = package;
                 res.set_content_provider(body.size(), "application/x-tar",
                                          [body](std::size_t off, std::size_t, httplib::DataSink& sink) {
                                              if (off == 0) return sink.write(body.data(), body.size() / 2);
                                              return false;
                                          });
             };
         },
         "Update failed: the download was cut short"},
        {"downgrade", [&] { offer("1.0.0", "0.8.0", key); },
         "Update failed: the package is version 0.8.0, not newer than this one (0.9.0): a downgrade is refused. "
         "Nothing was changed."},
        {"garbage", [&] { document = "<html>502 Bad Gateway</html>"; },
         "Update failed: the release service answered with something that is not JSON"},
    };
    const auto streamed = serve_package;
    for (const auto& c : cases) {
        serve_package = streamed;
        c.arrange();
        fs::remove(report);
        auto ui = start_ui(true);
        ASSERT_TRUE(wait_log(ui, "updates-script: done", limit())) << c.what;
        const std::string log = read_all(ui.log);
        EXPECT_NE(log.find(c.shown), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE(log.find("Nothing was changed."), std::string::npos) << c.what;
        EXPECT_EQ(log.find("updates-script: restarting"), std::string::npos) << c.what;
        EXPECT_EQ(read_all(install_dir / "zorvik-ui"), before) << c.what;
        EXPECT_FALSE(fs::exists(install_dir / "share")) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(install_dir), fs::directory_iterator()), 1) << c.what;
        kill(ui.pid, SIGTERM);
        EXPECT_EQ(wait_exit(ui.pid), 0) << c.what;
        EXPECT_FALSE(fs::exists(report)) << c.what;
    }
}

// The main window's page may also fetch the update and install it in two calls, as the updater
// plug-in's grant allows: the download changes nothing of the program, the install lays it out.
TEST_F(Updates, DownloadThenInstallInTwoCalls) {
    offer("0.9.1", "0.9.1", key);
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events).close();
    std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
    auto ui = start({"--minimised"},
                    {{"ZORVIK_PAGE_SCRIPT", page_script("shell_calls_drive.js")},
                     {"ZORVIK_PAGE_CONSOLE", "1"},
                     {"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                     {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()},
                     {"ZORVIK_UPDATE_ENDPOINT", service.base() + "/release/latest.json"},
                     {"ZORVIK_UPDATE_PUBKEY", key.public_config()}},
                    install_dir / "zorvik-ui");
    ASSERT_TRUE(wait_log(ui, "calls-script: ready", limit()));
    // The answer of one more call of `cmd`: "ok <JSON>" or "error <text>".
    auto call = [&](const std::string& cmd) {
        const std::string prefix = "calls-script: " + cmd + " -> ";
        auto answers = [&] {
            std::vector<std::string> out;
            const std::string log = read_all(ui.log);
            for (auto at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
                out.push_back(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
            return out;
        };
        const std::size_t before = answers().size();
        std::ofstream(events, std::ios::app) << R"({"type":"test_call","cmd":")" << cmd << R"(","args":{}})"
                                             << "\n"
                                             << std::flush;
        for (auto until = std::chrono::steady_clock::now() + limit();
             answers().size() == before && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(50ms);
        const auto now = answers();
        EXPECT_GT(now.size(), before) << cmd << " never answered:\n" << read_all(ui.log);
        return now.size() > before ? now.back() : std::string();
    };
    const std::string before = read_all(install_dir / "zorvik-ui");
    EXPECT_TRUE(call("plugin:updater|check").starts_with(R"(ok {"version":"0.9.1",)"));
    EXPECT_EQ(call("plugin:updater|install"), "error there is no downloaded update to install: download it first");
    EXPECT_EQ(call("plugin:updater|download"), "ok null");
    EXPECT_TRUE(read_all(install_dir / "zorvik-ui") == before) << "the download alone installed it";
    EXPECT_EQ(call("plugin:updater|install"), "ok null");
    EXPECT_TRUE(read_all(install_dir / "zorvik-ui") == read_all(ZORVIK_REPORTING_UI));
    EXPECT_TRUE(fs::is_regular_file(install_dir / "share" / "padding.bin"));
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

}  // namespace
