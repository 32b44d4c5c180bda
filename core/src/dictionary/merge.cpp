#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "dictionary/builtin_packs.h"
#include "dictionary/packs.h"

namespace zorvik::dictionary {

std::vector<std::string> enabled_pack_ids(const FileConfig& file) {
    if (file.packs) return *file.packs;
    if (file.include_defaults.value_or(true)) return {kDefaultPacks.begin(), kDefaultPacks.end()};
    return {};
}

std::vector<std::string> merge_vocabulary_packs(const FileConfig& file, std::span<const VocabularyLibrary> user_packs) {
    const std::vector<std::string> enabled = enabled_pack_ids(file);
    auto is_enabled = [&](std::string_view id) { return std::ranges::find(enabled, id) != enabled.end(); };

    std::vector<std::string> merged;
    // Views into the arguments and the constant tables, which outlive this call.
    std::unordered_set<std::string_view> present;
    auto add = [&](std::string_view term) {
        if (present.insert(term).second) merged.emplace_back(term);
    };
    for (const std::string& term : file.vocabulary) add(term);
    for (const BuiltinPack& pack : kBuiltinPacks)
        if (is_enabled(pack.id))
            for (std::string_view word : pack.words) add(word);
    for (const VocabularyLibrary& pack : user_packs)
        if (is_enabled(pack.id))
            for (const std::string& word : pack.terms) add(word);
    return merged;
}

}  // namespace zorvik::dictionary
