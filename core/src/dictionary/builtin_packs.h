#pragma once
// The vocabulary libraries that ship with the engine, and the default set of enabled ones.
#include <array>
#include <span>
#include <string_view>

namespace zorvik::dictionary {

struct BuiltinPack {
    std::string_view id;
    std::string_view title;
    std::string_view description;
    std::span<const std::string_view> words;
};

// In the order every list of libraries is shown and merged.
extern const std::array<BuiltinPack, 5> kBuiltinPacks;

// Libraries that are on when the dictionary file does not say otherwise.
inline constexpr std::array<std::string_view, 1> kDefaultPacks{"developer"};

// Exact, case-sensitive lookup: "Legal" finds nothing.
const BuiltinPack* builtin_pack(std::string_view id);

}  // namespace zorvik::dictionary
