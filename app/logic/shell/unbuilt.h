#pragma once
// What a facility this build does not have answers, written once for all of them: a caller
// that waits for an answer gets "<what> is not available on this desktop"; a reaction nobody
// waits for says so on the probe log, once per facility.
#include <expected>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::shell {

std::unexpected<Error> unavailable(std::string_view what);
void report_unavailable(std::string_view what);

}  // namespace zorvik::shell
