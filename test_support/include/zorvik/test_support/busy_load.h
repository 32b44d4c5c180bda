#pragma once
// Busy processes beside a test, for orders that must hold on a loaded machine: each spins
// until the object goes, when each is ended by its own id.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace zorvik::test_support {

class BusyLoad {
public:
    // One spinning process per core unless told otherwise.
    explicit BusyLoad(unsigned count = std::thread::hardware_concurrency()) {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;) n = n + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoad() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

}  // namespace zorvik::test_support
