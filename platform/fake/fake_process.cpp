#include "fake_process.h"

#include <algorithm>
#include <cstring>
#include <signal.h>

namespace zorvik::platform {

void FakePipe::write(std::string_view bytes) {
    std::lock_guard lock(mu_);
    buf_.append(bytes);
    all_.append(bytes);
    cv_.notify_all();
}

void FakePipe::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
}

void FakePipe::fail(std::string error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
    cv_.notify_all();
}

Result<std::size_t> FakePipe::read(std::span<char> buf) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !buf_.empty() || closed_ || !error_.empty(); });
    if (!buf_.empty()) {
        const std::size_t n = std::min(buf.size(), buf_.size());
        std::memcpy(buf.data(), buf_.data(), n);
        buf_.erase(0, n);
        return n;
    }
    if (!error_.empty()) return zorvik::fail(error_);
    return std::size_t{0};
}

Result<bool> FakePipe::wait_readable(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return !buf_.empty() || closed_ || !error_.empty(); });
}

std::string FakePipe::contents() const {
    std::lock_guard lock(mu_);
    return all_;
}

bool FakePipe::closed() const {
    std::lock_guard lock(mu_);
    return closed_;
}

namespace {
class FakeReader : public PipeReader {
public:
    explicit FakeReader(std::shared_ptr<FakePipe> p) : p_(std::move(p)) {}
    Result<std::size_t> read(std::span<char> buf) override { return p_->read(buf); }
    Result<bool> wait_readable(std::chrono::milliseconds t) override { return p_->wait_readable(t); }

private:
    std::shared_ptr<FakePipe> p_;
};

class FakeWriter : public PipeWriter {
public:
    explicit FakeWriter(std::shared_ptr<FakePipe> p) : p_(std::move(p)) {}
    ~FakeWriter() override { p_->close(); }
    Status write_all(std::string_view bytes) override {
        if (p_->closed()) return fail("Broken pipe");
        p_->write(bytes);
        return {};
    }

private:
    std::shared_ptr<FakePipe> p_;
};
}  // namespace

FakeChildProcess::FakeChildProcess() = default;

std::unique_ptr<PipeWriter> FakeChildProcess::take_stdin() {
    std::lock_guard lock(mu_);
    if (in_taken_) return nullptr;
    in_taken_ = true;
    return std::make_unique<FakeWriter>(in);
}

std::unique_ptr<PipeReader> FakeChildProcess::take_stdout() {
    std::lock_guard lock(mu_);
    if (out_taken_) return nullptr;
    out_taken_ = true;
    return std::make_unique<FakeReader>(out);
}

std::unique_ptr<PipeReader> FakeChildProcess::take_stderr() {
    std::lock_guard lock(mu_);
    if (err_taken_) return nullptr;
    err_taken_ = true;
    return std::make_unique<FakeReader>(err);
}

Result<std::optional<ExitStatus>> FakeChildProcess::try_wait() {
    std::lock_guard lock(mu_);
    return status_;
}

Result<ExitStatus> FakeChildProcess::wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return status_.has_value(); });
    return *status_;
}

Status FakeChildProcess::kill() {
    {
        std::lock_guard lock(mu_);
        if (status_) return {};
        killed_ = true;
    }
    exit(ExitStatus{std::nullopt, SIGKILL});
    return {};
}

void FakeChildProcess::exit(ExitStatus status) {
    out->close();
    err->close();
    std::lock_guard lock(mu_);
    if (!status_) status_ = status;
    cv_.notify_all();
}

bool FakeChildProcess::killed() const {
    std::lock_guard lock(mu_);
    return killed_;
}

ProcessLauncher FakeLauncher::launcher() {
    return [this, shared = shared_](const ProcessSpec& spec) -> Result<std::unique_ptr<ChildProcess>> {
        {
            std::lock_guard lock(shared->mu);
            shared->started.push_back(spec);
        }
        if (refusal) return fail(*refusal);
        auto child = std::make_unique<FakeChildProcess>();
        child->out->write(output);
        child->exit(status);
        return std::unique_ptr<ChildProcess>(std::move(child));
    };
}

std::vector<ProcessSpec> FakeLauncher::started() const {
    std::lock_guard lock(shared_->mu);
    return shared_->started;
}

}  // namespace zorvik::platform
