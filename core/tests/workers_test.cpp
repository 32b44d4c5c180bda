// Engine worker threads and loop plumbing, driven by a manual clock.
#include "engine/workers.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/main_loop.h"
#include "engine/startup.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Lines {
    std::mutex mu;
    std::vector<std::string> lines;
    events::Emit emit() {
        return [this](const events::Event& e) {
            std::lock_guard lk(mu);
            lines.push_back(events::event_line(e));
        };
    }
    std::vector<std::string> get() {
        std::lock_guard lk(mu);
        return lines;
    }
    // Waits (in real time, bounded) until n lines have arrived.
    std::vector<std::string> wait_for(std::size_t n) {
        zorvik::test_support::eventually([&] { return get().size() >= n; }, 2s, 5ms);
        return get();
    }
};

TEST(Workers, TipShowsOnlyWhenProcessingOutlastsItsDelay) {
    auto clock = std::make_shared<ManualClock>();
    auto jobs = std::make_shared<TipJobs>();
    Lines out;

    // Processing that ends within 1.3 s: no tip at all.
    spawn_transcribing_tip(jobs, jobs->begin(), out.emit(), clock);
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    jobs->end();
    clock->advance(1300ms);
    ASSERT_TRUE(clock->wait_for_no_sleepers());  // that thread is gone before the next starts
    EXPECT_TRUE(out.get().empty());

    // A long one: the tip at 1.3 s, cleared after processing ends.
    const auto job = jobs->begin();
    spawn_transcribing_tip(jobs, job, out.emit(), clock);
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(1299ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(out.get().empty());
    clock->advance(1ms);
    EXPECT_EQ(out.wait_for(1), (std::vector<std::string>{R"({"type":"tip","message":"Transcribing"})"}));
    jobs->end();
    for (int i = 0; i < 10 && out.get().size() < 2; ++i) clock->advance(40ms), out.wait_for(2);
    ASSERT_FALSE(out.get().empty());
    EXPECT_EQ(out.get().back(), R"({"type":"tip","message":""})");
    ASSERT_TRUE(clock->wait_for_no_sleepers());  // nothing emits into `out` once it is gone
}

TEST(Workers, LevelMeterSendsPeaksWhileRecordingThenOneZero) {
    LevelCells cells{std::make_shared<std::atomic<bool>>(true), std::make_shared<std::atomic<std::uint32_t>>(0)};
    Lines out;
    auto emit = out.emit();
    cells.level->store(std::bit_cast<std::uint32_t>(0.5f));
    bool was = level_tick(cells, false, emit);
    EXPECT_TRUE(was);
    EXPECT_EQ(cells.level->load(), 0u);
    cells.recording->store(false);
    was = level_tick(cells, was, emit);
    was = level_tick(cells, was, emit);
    EXPECT_EQ(out.get(),
              (std::vector<std::string>{R"({"type":"level","level":0.5})", R"({"type":"level","level":0})"}));
}

TEST(Workers, IdleTimerSendsItsGenerationAfterThreeSeconds) {
    auto clock = std::make_shared<ManualClock>();
    auto [tx, rx] = make_channel<std::uint64_t>();
    spawn_input_idle_timer(tx, 7, clock);
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(2999ms);
    EXPECT_EQ(rx.recv_timeout(20ms).first, RecvStatus::Timeout);
    clock->advance(1ms);
    auto [status, gen] = rx.recv_timeout(test_support::slow(2s));
    ASSERT_EQ(status, RecvStatus::Ok);
    EXPECT_EQ(*gen, 7u);
}

TEST(Loop, EndsWhenEverySenderIsGoneAndForwardersFollowTheirSource) {
    EngineState st;
    Lines out;
    st.emit = out.emit();
    auto [main_tx, main_rx] = make_channel<EngineMsg>();
    st.main_receiver = std::move(main_rx);
    auto [src_tx, src_rx] = make_channel<cmd::Command>();
    forward_to_loop(std::move(src_rx), main_tx, [](cmd::Command c) { return EngineMsg{CommandMsg{std::move(c)}}; });
    main_tx.reset();
    src_tx.send(cmd::Ping{});
    src_tx.reset();  // the forwarder ends, dropping the last main sender
    run_main_loop(st);
    EXPECT_EQ(out.get(), (std::vector<std::string>{R"({"type":"pong"})"}));
}

TEST(Loop, StaleIdleCloseIsIgnored) {
    EngineState st;
    Lines out;
    st.emit = out.emit();
    st.microphone.open = true;
    st.microphone.generation = 2;
    handle_input_idle(st, 1);
    st.microphone.users = 1;
    handle_input_idle(st, 2);
    EXPECT_TRUE(st.microphone.open);
    EXPECT_TRUE(out.get().empty());
}

TEST(Startup, CommandLineDispatch) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(diagnostic_tool(Args{"zorvik-core", "--models"}, true), "--models");
    EXPECT_EQ(diagnostic_tool(Args{"zorvik-core", "--models"}, false), "");
    EXPECT_EQ(diagnostic_tool(Args{"zorvik-core", "--unknown"}, true), "");
    EXPECT_EQ(diagnostic_tool(Args{"zorvik-core", "--ipc", "--models"}, true), "");
}

TEST(Startup, StalePayloadFilesOlderThanAnHourAreSwept) {
    const zorvik::test_support::TempDir tmp("sweep");
    const std::filesystem::path dir = tmp.path();
    fs::create_directories(dir);
    const auto now = fs::file_time_type::clock::now();
    auto make = [&](const std::string& name, std::chrono::seconds age) {
        std::ofstream(dir / name) << "{}";
        fs::last_write_time(dir / name, now - age);
    };
    make("zorvik-payload-old.json", 3601s);
    make("zorvik-payload-hour.json", 3595s);
    make("zorvik-payload-old.txt", 7200s);
    make("other-old.json", 7200s);
    sweep_stale_payload_files(dir);
    EXPECT_FALSE(fs::exists(dir / "zorvik-payload-old.json"));
    EXPECT_TRUE(fs::exists(dir / "zorvik-payload-hour.json"));
    EXPECT_TRUE(fs::exists(dir / "zorvik-payload-old.txt"));
    EXPECT_TRUE(fs::exists(dir / "other-old.json"));
}

}  // namespace
