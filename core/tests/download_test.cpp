#include "models/download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "models/command.h"
#include "zorvik/common/sha256.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace zorvik;
using namespace zorvik::models;

namespace {

std::string bytes_of(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A model host on 127.0.0.1 that misbehaves in the ways a real one can.
class Host {
public:
    explicit Host(std::string body) : body_(std::move(body)) {
        const std::string& b = body_;
        server_.Get("/good", [&b](const httplib::Request&, httplib::Response& res) {
            res.set_content(b, "application/octet-stream");
        });
        server_.Get(R"(/.*/resolve/main/.*)", [this, &b](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(b, "application/octet-stream");
        });
        server_.Get("/longer", [&b](const httplib::Request&, httplib::Response& res) {
            res.set_content(b + "x", "application/octet-stream");
        });
        server_.Get("/more", [&b](const httplib::Request&, httplib::Response& res) {  // no stated length
            res.set_chunked_content_provider("application/octet-stream",
                                             [&b](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset == 0) {
                                                     sink.write(b.data(), b.size());
                                                 } else {
                                                     sink.write("x", 1);
                                                     sink.done();
                                                 }
                                                 return true;
                                             });
        });
        server_.Get("/cut-chunked", [&b](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [&b](std::size_t, httplib::DataSink& sink) {
                sink.write(b.data(), 1000);
                sink.done();
                return true;
            });
        });
        server_.Get("/cut", [&b](const httplib::Request&, httplib::Response& res) {  // states the length, then hangs up
            res.set_content_provider(b.size(), "application/octet-stream",
                                     [&b](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(b.data(), 1000);
                                         return true;
                                     });
        });
        server_.Get("/digest", [&b](const httplib::Request&, httplib::Response& res) {
            std::string other = b;
            other[other.size() / 2] ^= 1;
            res.set_content(other, "application/octet-stream");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get("/stall", [this, &b](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(b.size(), "application/octet-stream",
                                     [this, &b](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write(b.data(), 1000);
                                             return true;
                                         }
                                         for (int i = 0; i < 200 && !stopping_; ++i)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         return false;
                                     });
        });
        server_.Get("/trickle", [this, &b](const httplib::Request&, httplib::Response& res) {  // a byte at a time
            res.set_content_provider(b.size(), "application/octet-stream",
                                     [this, &b](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (stopping_) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         sink.write(b.data() + offset, 1);
                                         return true;
                                     });
        });
        server_.Get("/drip", [this, &b](const httplib::Request&, httplib::Response& res) {  // 45 bytes over 4.5 s
            res.set_content_provider(b.size(), "application/octet-stream",
                                     [this, &b](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (stopping_ || offset >= 45) return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                         return sink.write(b.data() + offset, 1);
                                     });
        });
        server_.Get("/slow",
                    [this, &b](const httplib::Request&, httplib::Response& res) {  // about 1.2 s in small pieces
                        res.set_content_provider(b.size(), "application/octet-stream",
                                                 [this, &b](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                     if (stopping_) return false;
                                                     const std::size_t n =
                                                         std::min<std::size_t>(b.size() - offset, b.size() / 120 + 1);
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                     // A client that hung up ends the reply here.
                                                     return sink.write(b.data() + offset, n);
                                                 });
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Host() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }
    std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }
    std::atomic<int> requests{0};

private:
    std::string body_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

// A port nothing listens on.
std::string dead_url() {
    int port = 0;
    {
        httplib::Server s;
        port = s.bind_to_any_port("127.0.0.1");
        std::thread t([&] { s.listen_after_bind(); });
        while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.stop();
        t.join();
    }
    return fmt::format("http://127.0.0.1:{}/x", port);
}

struct Recorded {
    std::vector<std::string> logs;
    std::vector<std::pair<ModelProgress, std::chrono::steady_clock::time_point>> progress;
    DownloadEvents events() {
        return DownloadEvents{
            [this](const std::string& m) { logs.push_back(m); },
            [this](const ModelProgress& p) { progress.emplace_back(p, std::chrono::steady_clock::now()); }};
    }
};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        fs::create_directories(root_);
        env.unset_all({"ZORVIK_MODEL", "ZORVIK_VAD_MODEL", "LOCALAPPDATA"});
        env.set("ZORVIK_MODELS_DIR", root_.string());
        body_ = bytes_of(300000, 1);
        spec_ = *spec_by_id("whisper");
        spec_.size = body_.size();
        spec_.sha256 = sha256_hex(body_);
        agent_.low_speed_seconds = 1;
        agent_.low_speed_bytes = 1000;  // curl averages over a few seconds: the first 1000 bytes must not hide a stall
    }
    void TearDown() override { env.restore(); }
    // The test manifest: the real names with this test's sizes and digests.
    DownloadSettings settings(const Host& host) const {
        DownloadSettings s;
        s.host.base = host.base();
        s.host.speech_account = "acct";
        for (auto& m : s.manifest) {
            const std::string body = m.id == "vad" ? vad_body_ : body_;
            m.size = body.size();
            m.sha256 = sha256_hex(body);
        }
        s.low_speed_seconds = 1;
        return s;
    }
    zorvik::test_support::EnvScope env;
    zorvik::test_support::TempDir tmp_{"test"};
    fs::path root_;
    std::string body_;
    std::string vad_body_ = bytes_of(300000, 1);
    ModelSpec spec_;
    HttpAgent agent_;
};

TEST_F(Download, FetchesVerifiesAndReplacesTheOldFile) {
    Host host(body_);
    const fs::path target = root_ / "deep" / "er" / "ggml-base.en.bin";
    Recorded rec;
    ASSERT_TRUE(download_model(spec_, host.url("/good"), target, agent_, rec.events()));
    EXPECT_EQ(read_all(target), body_);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    ASSERT_GE(rec.progress.size(), 2u);
    EXPECT_EQ(rec.progress.back().first.downloaded_bytes, body_.size());
    EXPECT_EQ(rec.progress.back().first.percent, 100);
    EXPECT_EQ(rec.progress.back().first.model, "whisper");
    EXPECT_EQ(rec.progress.back().first.label, "speech recognition (base.en)");

    // A second fetch renames over the existing file.
    { std::ofstream(target, std::ios::binary) << "old"; }
    ASSERT_TRUE(download_model(spec_, host.url("/good"), target, agent_, {}));
    EXPECT_EQ(read_all(target), body_);
}

TEST_F(Download, EachFailureHasItsTextAndKeepsTheOldFile) {
    Host host(body_);
    const fs::path target = root_ / "ggml-base.en.bin";
    const std::string size = std::to_string(body_.size());
    struct Case {
        std::string url;
        std::string text;  // the whole error, causes included; "*" ends a prefix match
    };
    const std::vector<Case> cases = {
        {host.url("/longer"),
         fmt::format("upstream is {} bytes but this build expects {} — the file has changed upstream, "
                     "so its checksum no longer applies",
                     body_.size() + 1, size)},
        {host.url("/more"), fmt::format("upstream sent more than the expected {} bytes", size)},
        {host.url("/cut-chunked"), fmt::format("got 1000 bytes, expected {} — the download was cut short", size)},
        {host.url("/cut"), fmt::format("got 1000 bytes, expected {} — the download was cut short", size)},
        {host.url("/digest"),
         fmt::format("sha256 {}, expected {} — the file is not what it should be", "*", spec_.sha256)},
        {host.url("/missing"),
         fmt::format("could not fetch {}: the host answered with status 404", host.url("/missing"))},
        {host.url("/stall"), "the download was interrupted: *"},
        // Moving, but under the floor: it ends instead of running for days.
        {host.url("/trickle"), "the download was interrupted: the transfer stalled: under 1000 bytes a second for 1 s"},
    };
    for (const auto& c : cases) {
        { std::ofstream(target, std::ios::binary) << "the old model"; }
        const auto start = std::chrono::steady_clock::now();
        const auto r = download_model(spec_, c.url, target, agent_, {});
        ASSERT_FALSE(r) << c.url;
        const std::string got = r.error().display();
        const auto star = c.text.find('*');
        if (star == std::string::npos) {
            EXPECT_EQ(got, c.text) << c.url;
        } else {
            EXPECT_TRUE(got.starts_with(c.text.substr(0, star))) << got << " / " << c.url;
            EXPECT_TRUE(got.ends_with(c.text.substr(star + 1))) << got;
        }
        EXPECT_EQ(read_all(target), "the old model") << c.url;
        EXPECT_FALSE(fs::exists(root_ / "ggml-base.en.bin.part")) << c.url;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.url;
    }

    const std::string dead = dead_url();
    const auto r = download_model(spec_, dead, target, agent_, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), fmt::format("could not fetch {}", dead));
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(read_all(target), "the old model");
}

TEST_F(Download, StatedLengthMismatchCreatesNothing) {
    Host host(body_);
    const fs::path target = root_ / "fresh" / "ggml-base.en.bin";
    ASSERT_FALSE(download_model(spec_, host.url("/longer"), target, agent_, {}));
    EXPECT_TRUE(fs::is_empty(target.parent_path()));
}

TEST_F(Download, LocalFileFailures) {
    Host host(body_);
    // A folder where the target should go: verified, but the move fails and the part file stays.
    const fs::path target = root_ / "ggml-base.en.bin";
    fs::create_directories(target / "occupied");
    const auto r = download_model(spec_, host.url("/good"), target, agent_, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), fmt::format("verified, but could not move it to {}", target.string()));
    EXPECT_EQ(read_all(root_ / "ggml-base.en.bin.part"), body_);
    EXPECT_TRUE(fs::exists(target / "occupied"));

    // A file where the folder should be.
    { std::ofstream(root_ / "plain", std::ios::binary) << "x"; }
    const auto f = download_model(spec_, host.url("/good"), root_ / "plain" / "sub" / "ggml-base.en.bin", agent_, {});
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message(), fmt::format("failed to create {}", (root_ / "plain" / "sub").string()));
}

// With the agent downloads use: the fixture's one-second stall floor is for the stall tests, and
// a loaded machine can hold a transfer up that long.
TEST_F(Download, ProgressIsThrottled) {
    Host host(body_);
    Recorded rec;
    const auto start = std::chrono::steady_clock::now();
    const auto done = download_model(spec_, host.url("/slow"), root_ / "ggml-base.en.bin", HttpAgent{}, rec.events());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(done) << done.error().display();
    ASSERT_GE(rec.progress.size(), 4u);
    // The first block's event and the final event are exempt; the rest rise, at most one for
    // each 250 ms the download took.
    for (std::size_t i = 2; i + 1 < rec.progress.size(); ++i)
        EXPECT_GT(rec.progress[i].first.percent, rec.progress[i - 1].first.percent);
    EXPECT_LE(rec.progress.size() - 2, static_cast<std::size_t>(took / std::chrono::milliseconds(250)) + 1);
    EXPECT_EQ(rec.progress.back().first.percent, 100);
}

TEST_F(Download, ProgressKeepsComingOnALinkTooSlowToGainAPercent) {
    Host host(body_);
    Recorded rec;
    const HttpAgent patient{5000, 1, 10};
    ASSERT_FALSE(download_model(spec_, host.url("/drip"), root_ / "ggml-base.en.bin", patient, rec.events()));
    ASSERT_GE(rec.progress.size(), 3u) << "the first block's event and a beat every 2 s";
    for (std::size_t i = 1; i < rec.progress.size(); ++i) {
        EXPECT_EQ(rec.progress[i].first.percent, 0);
        EXPECT_GT(rec.progress[i].first.downloaded_bytes, rec.progress[i - 1].first.downloaded_bytes);
        EXPECT_GE(rec.progress[i].second - rec.progress[i - 1].second, std::chrono::milliseconds(1900));
    }
}

TEST_F(Download, ProgressEventPercent) {
    EXPECT_EQ(model_progress_event(spec_, 0).percent, 0);
    EXPECT_EQ(model_progress_event(spec_, spec_.size / 2).percent, 50);
    EXPECT_EQ(model_progress_event(spec_, spec_.size * 3).percent, 100);
    ModelSpec empty = spec_;
    empty.size = 0;
    EXPECT_EQ(model_progress_event(empty, 10).percent, 0);
}

TEST_F(Download, SelectedModel) {
    Host host(body_);
    auto s = settings(host);
    Recorded rec;
    const auto unknown = download_selected_model("medium.en", s, rec.events());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "unknown dictation model \"medium.en\"");

    const auto fetched = download_selected_model("small.en", s, rec.events());
    ASSERT_TRUE(fetched) << fetched.error().display();
    EXPECT_EQ(*fetched, root_ / "models" / "ggml-small.en.bin");
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(rec.logs.front(), fmt::format("models: fetching speech recognition (small.en) -> {}", fetched->string()));
    EXPECT_EQ(rec.logs.back(), "models: ggml-small.en.bin verified (293 KB)");

    // Already complete: no request and no event.
    Recorded again;
    EXPECT_EQ(download_selected_model("small.en", s, again.events()), *fetched);
    EXPECT_EQ(host.requests, 1);
    EXPECT_TRUE(again.logs.empty());
    EXPECT_TRUE(again.progress.empty());
}

TEST_F(Download, CommandFetchesWhatIsMissing) {
    Host host(body_);
    auto s = settings(host);
    Recorded rec;
    auto report = models_download_command("small.en", s, rec.events());
    EXPECT_EQ(report.fetched,
              (std::vector<std::string>{"ggml-base.en.bin", "ggml-silero-v5.1.2.bin", "ggml-small.en.bin"}));
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(rec.logs.front(), "models: downloading 3 files (879 KB in total)");
    EXPECT_EQ(host.requests, 3);
    // Nothing left to do: nothing logged, no request.
    Recorded quiet;
    report = models_download_command("small.en", s, quiet.events());
    EXPECT_TRUE(report.fetched.empty());
    EXPECT_TRUE(quiet.logs.empty());
    EXPECT_EQ(host.requests, 3);

    std::ostringstream out, err;
    std::vector<std::string> dl = {"download"};
    EXPECT_EQ(run_models_command(dl, out, err, s), 0);
    EXPECT_TRUE(out.str().ends_with("\nnothing to download — already complete\n"));
}

TEST_F(Download, CommandReportsEveryFailure) {
    DownloadSettings s;  // the real manifest, against a host that is down
    s.host.base = dead_url();
    Recorded rec;
    const auto report = models_download_command("", s, rec.events());
    EXPECT_EQ(rec.logs.front(), "models: downloading 2 files (142 MB in total)");
    ASSERT_EQ(report.failed.size(), 2u);
    EXPECT_TRUE(report.failed[0].starts_with("ggml-base.en.bin: could not fetch ")) << report.failed[0];
    EXPECT_TRUE(report.failed[1].starts_with("ggml-silero-v5.1.2.bin: could not fetch ")) << report.failed[1];

    std::ostringstream out, err;
    std::vector<std::string> dl = {"download"};
    EXPECT_EQ(run_models_command(dl, out, err, s, rec.events()), 1);
    EXPECT_TRUE(err.str().starts_with("models: ggml-base.en.bin: could not fetch ")) << err.str();
    EXPECT_TRUE(err.str().ends_with("Error: 2 download(s) failed\n")) << err.str();
}

TEST_F(Download, CommandLineFetchesIntoTheModelsFolder) {
    Host host(body_);
    std::ostringstream out, err;
    std::vector<std::string> dl = {"download"};
    EXPECT_EQ(run_models_command(dl, out, err, settings(host)), 0) << err.str();
    EXPECT_TRUE(out.str().ends_with("\nfetched and verified: ggml-base.en.bin, ggml-silero-v5.1.2.bin\n")) << out.str();
    EXPECT_EQ(read_all(root_ / "models" / "ggml-base.en.bin"), body_);
}

}  // namespace
