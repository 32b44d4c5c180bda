#pragma once
// `--selftest-insert`: types a sample into the focused empty field and reads it back.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "uia/uia.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/input.h"

namespace zorvik::engine {

inline constexpr std::string_view kSelfTestSample = "zorvik insert test — café, naïve, 日本語, useEffect()";

// The first focused element with an empty value, tried 20 times 500 ms apart.
Result<FocusContext> wait_for_empty_field(Automation& uia, std::ostream& out,
                                          const std::function<void(std::chrono::milliseconds)>& pause);

Status selftest_insert(Automation& uia, platform::Input& input, std::ostream& out);

int run_selftest_insert_tool(std::ostream& out, std::ostream& err);

}  // namespace zorvik::engine
