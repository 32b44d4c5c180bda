#pragma once
// The models kept in `../shared/models` beside the checkout: the real Silero voice-activity
// model, which no test can download. A test that needs one skips when it is not there.
#include <filesystem>
#include <string_view>

namespace zorvik::test_support {

inline constexpr std::string_view kSileroModel = "ggml-silero-v5.1.2.bin";

// The model's path, or an empty path when the checkout has no such file beside it.
inline std::filesystem::path shared_model(std::string_view name) {
    const auto path = std::filesystem::path(ZORVIK_SOURCE_DIR) / ".." / "shared" / "models" / name;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path.lexically_normal() : std::filesystem::path();
}

}  // namespace zorvik::test_support
