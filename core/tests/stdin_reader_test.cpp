// The reader over a real pipe, as the desktop application feeds the engine.
#include "commands/stdin_reader.h"
#include "zorvik/test_support/slow.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

using namespace zorvik;
using namespace std::chrono_literals;

namespace {

class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        read_fd_ = fds[0];
        write_fd_ = fds[1];
        buf_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(read_fd_, std::ios::in);
        in_ = std::make_unique<std::istream>(buf_.get());
    }
    ~Pipe() { close_writer(); }
    std::istream& in() { return *in_; }
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
            ASSERT_GT(n, 0);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void close_writer() {
        if (write_fd_ >= 0) ::close(write_fd_);
        write_fd_ = -1;
    }

private:
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;  // closes the read end
    std::unique_ptr<std::istream> in_;
};

// Runs the reader on its own thread, collecting commands and error messages.
struct Harness {
    Receiver<cmd::Command> commands;
    Receiver<std::string> errors;
    std::thread thread;

    explicit Harness(std::istream& in) {
        auto [tx, rx] = make_channel<cmd::Command>();
        auto [etx, erx] = make_channel<std::string>();
        commands = std::move(rx);
        errors = std::move(erx);
        thread = std::thread([&in, tx = std::move(tx), etx = std::move(etx)]() mutable {
            cmd::ipc_stdin_reader(in, std::move(tx), [&etx](std::string m) { etx.send(std::move(m)); });
        });
    }
    ~Harness() {
        if (thread.joinable()) thread.join();
    }

    std::string next_tag() {
        auto [status, c] = commands.recv_timeout(test_support::slow(5s));
        if (status != RecvStatus::Ok) return status == RecvStatus::Timeout ? "<timeout>" : "<closed>";
        return std::string(cmd::command_tag(*c));
    }
    std::string next_error() {
        auto [status, e] = errors.recv_timeout(test_support::slow(5s));
        return status == RecvStatus::Ok ? *e : "<none>";
    }
};

}  // namespace

TEST(StdinReader, LinesArriveInOrderAndEndOfInputSendsShutdown) {
    Pipe pipe;
    Harness h(pipe.in());

    pipe.write("{\"type\":\"ping\"}\n");
    EXPECT_EQ(h.next_tag(), "ping");

    pipe.write("{\"type\":\"ping\"\n");
    EXPECT_EQ(h.next_error(), "ipc: unrecognised command (Eof at line 1, column 14) — not valid JSON, 14 bytes");

    // The next good line still arrives; CR LF ends a line like LF.
    pipe.write("[\"get_note\",\"/n.md\"]\r\n");
    EXPECT_EQ(h.next_tag(), "get_note");

    // Blank and BOM-only lines have no answer; a leading BOM is dropped, a BOM after a space is not.
    pipe.write(" \t\xC2\xA0\n\xEF\xBB\xBF\xEF\xBB\xBF\n\n\xEF\xBB\xBF{\"type\":\"stop\"}  \n");
    EXPECT_EQ(h.next_tag(), "stop");
    pipe.write(" \xEF\xBB\xBF{\"type\":\"stop\"}\n");
    EXPECT_EQ(h.next_error(), "ipc: unrecognised command (Syntax at line 1, column 1) — not valid JSON, 18 bytes");

    pipe.write(R"({"type":"ping"} {"type":"ping"})"
               "\n");
    EXPECT_EQ(h.next_error(), "ipc: unrecognised command (Syntax at line 1, column 17) — not valid JSON, 31 bytes");

    // A last line without a line feed is still decoded before the end is seen.
    pipe.write("{\"type\":\"start\"}");
    pipe.close_writer();
    EXPECT_EQ(h.next_tag(), "start");
    EXPECT_EQ(h.next_tag(), "shutdown");
    EXPECT_EQ(h.next_tag(), "<closed>");
    h.thread.join();  // the error sink goes with the thread
    EXPECT_EQ(h.errors.try_recv().first, RecvStatus::Disconnected);
}

TEST(StdinReader, InvalidUtf8IsAFailedRead) {
    Pipe pipe;
    Harness h(pipe.in());
    pipe.write("{\"type\":\"ping\"}\n{\"type\":\"insert_text\",\"text\":\"\xFF\"}\n{\"type\":\"stop\"}\n");
    EXPECT_EQ(h.next_tag(), "ping");
    EXPECT_EQ(h.next_error(), "ipc: stdin read failed: stream did not contain valid UTF-8");
    EXPECT_EQ(h.next_tag(), "shutdown");
    // Nothing after the failed line is read.
    EXPECT_EQ(h.next_tag(), "<closed>");
}

TEST(StdinReader, EndsQuietlyWhenTheMainLoopIsGone) {
    std::istringstream in("{\"type\":\"ping\"}\n{\"type\":\"stop\"}\n");
    auto [tx, rx] = make_channel<cmd::Command>();
    { auto drop = std::move(rx); }
    int reports = 0;
    cmd::ipc_stdin_reader(in, std::move(tx), [&](std::string) { ++reports; });
    EXPECT_EQ(reports, 0);
    // It stopped at the first hand-off: the second line is still unread.
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "{\"type\":\"stop\"}");
}

TEST(StdinReader, HugeMalformedLineIsRefusedAndReadingGoesOn) {
    std::string line = "{\"type\":\"set_dictionary\",\"text\":\"" + std::string(10 << 20, 'x') + "\",\"text\":1}";
    std::istringstream in(line + "\n[\"ping\"]\n");
    Harness h(in);
    EXPECT_EQ(h.next_error(), "ipc: unrecognised command (Data at line 0, column 0) — type set_dictionary, " +
                                  std::to_string(line.size()) + " bytes");
    EXPECT_EQ(h.next_tag(), "ping");
    EXPECT_EQ(h.next_tag(), "shutdown");
}

TEST(StdinReader, OverlongLineIsSkippedWithoutBeingKeptAndReadingGoesOn) {
    Pipe pipe;
    Harness h(pipe.in());
    const std::size_t size = cmd::kMaxCommandLineBytes + 1;
    std::thread writer([&] {
        const std::string head = "{\"type\":\"insert_text\",\"text\":\"";
        pipe.write(head);
        const std::string block(1 << 20, 'y');
        for (std::size_t sent = head.size(); sent < size; sent += block.size())
            pipe.write(std::string_view(block).substr(0, std::min(block.size(), size - sent)));
        pipe.write("\n[\"ping\"]\n");
        pipe.close_writer();
    });
    EXPECT_EQ(h.next_error(), fmt::format("ipc: command line of {} bytes is over the limit of 97 MiB — skipped", size));
    EXPECT_EQ(h.next_tag(), "ping");
    EXPECT_EQ(h.next_tag(), "shutdown");
    writer.join();
}

TEST(StdinReader, SpawnedThreadHandsOverCommands) {
    std::istringstream in("[\"ping\"]\n");
    std::vector<std::string> errors;
    auto rx = cmd::spawn_stdin_reader(in, [&](std::string m) { errors.push_back(std::move(m)); });
    ASSERT_TRUE(rx);
    auto first = rx->recv_timeout(test_support::slow(5s));
    ASSERT_EQ(first.first, RecvStatus::Ok);
    EXPECT_TRUE(std::holds_alternative<cmd::Ping>(*first.second));
    auto second = rx->recv_timeout(test_support::slow(5s));
    ASSERT_EQ(second.first, RecvStatus::Ok);
    EXPECT_TRUE(std::holds_alternative<cmd::Shutdown>(*second.second));
    // The sender is dropped when the thread ends.
    EXPECT_EQ(rx->recv_timeout(test_support::slow(5s)).first, RecvStatus::Disconnected);
    EXPECT_TRUE(errors.empty());
}
