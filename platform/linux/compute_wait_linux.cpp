#include "zorvik/platform/compute_wait.h"

#include <unistd.h>

#include <cstdlib>

namespace zorvik::platform {

void settle_compute_wait_policy(char** argv) {
    // A user's own choice wins, and after the restart the variable is there: no second one.
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
    if (::setenv("GOMP_SPINCOUNT", kComputeSpinCount, 1) != 0) return;
    if (argv == nullptr || argv[0] == nullptr) return;
    // The running file itself, whatever argv[0] says or PATH holds now, by its own name: the
    // process keeps "zorvik-core" as its name in ps, top and pkill, not "exe".
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        ::execv(path, argv);
    }
    ::execv("/proc/self/exe", argv);
}

}  // namespace zorvik::platform
