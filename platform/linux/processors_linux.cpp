#include "zorvik/platform/processors.h"

#include <sched.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace zorvik::platform {

int usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<int>(hw) : 1;
}

int free_processor_count() {
    const int usable = usable_processor_count();
    std::ifstream stat("/proc/stat");
    std::string word;
    long running = -1;
    while (stat >> word) {
        if (word == "procs_running") {
            stat >> running;
            break;
        }
        stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (running < 1) return usable;
    // The queue spans every processor online, this process's or not.
    const long others = running - 1;
    return static_cast<int>(std::clamp<long>(get_nprocs() - others, 0, usable));
}

}  // namespace zorvik::platform
