#pragma once

namespace zorvik::engine {

inline constexpr int kProtocol = 2;
extern const char* const kVersion;

}  // namespace zorvik::engine
