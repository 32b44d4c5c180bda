#pragma once

namespace zorvik {

inline constexpr int kProtocol = 2;
extern const char* const kVersion;

}  // namespace zorvik
