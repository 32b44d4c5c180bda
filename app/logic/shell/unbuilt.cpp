#include "shell/unbuilt.h"

#include <fmt/format.h>
#include <mutex>
#include <set>
#include <string>

#include "shell/probe_log.h"

namespace zorvik::shell {

std::unexpected<Error> unavailable(std::string_view what) {
    return fail(fmt::format("{} is not available on this desktop", what));
}

void report_unavailable(std::string_view what) {
    static std::mutex mu;
    static std::set<std::string, std::less<>> told;
    {
        std::lock_guard l(mu);
        if (!told.emplace(what).second) return;
    }
    probe_log(unavailable(what).error().message());
}

}  // namespace zorvik::shell
