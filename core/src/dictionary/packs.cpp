#include "dictionary/packs.h"

#include <algorithm>
#include <fmt/format.h>

#include "config/accessors.h"
#include "dictionary/dictionary.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::dictionary {
namespace fs = std::filesystem;

namespace {

std::optional<VocabularyLibrary> read_library(const fs::path& path, std::string id, const Logger& log,
                                              const ReadOptions& policy) {
    const std::string shown = display_path(path);
    Result<std::string> text = read_file(path, policy);
    if (text && !is_valid_utf8(*text)) text = fail("stream did not contain valid UTF-8");
    if (!text) {
        log(fmt::format("dictionary: {} could not be read ({}) \u2014 skipped", shown, text.error().display()));
        return std::nullopt;
    }
    auto file = deserialize_user_pack_file(*text);
    if (!file) {
        log(fmt::format("dictionary: {} failed to parse ({}) \u2014 skipped", shown, file.error().render()));
        return std::nullopt;
    }
    VocabularyLibrary lib;
    lib.title = file->title.value_or(id);
    lib.description = file->description.value_or("");
    lib.id = std::move(id);
    std::size_t dropped = 0;
    for (const std::string& entry : file->vocabulary) {
        const std::string_view term = trim(entry);
        if (is_valid_term(term))
            lib.terms.emplace_back(term);
        else
            ++dropped;
    }
    if (dropped > 0)
        log(fmt::format("dictionary: {}: {} entries are not shaped like terms \u2014 dropped", shown, dropped));
    return lib;
}

}  // namespace

std::vector<VocabularyLibrary> load_user_packs_from(const fs::path& dir, const Logger& log) {
    std::vector<VocabularyLibrary> libs;
    // A folder the user named (a team's shared libraries) is read whoever owns its files; the
    // data folder's own is private data. Bounded as the dictionary itself is.
    const ReadOptions policy =
        dir == platform::data_dir() / "packs" ? private_file(kMaxDictionaryBytes) : named_file(kMaxDictionaryBytes);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return libs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        if (ascii_lower(path.extension().string()) != ".toml") continue;
        std::string id = path.stem().string();
        if (!is_valid_utf8(id)) continue;
        if (builtin_pack(id) != nullptr) {
            log(fmt::format(
                "dictionary: {} collides with the built-in {} library \u2014 skipped; rename the file to give it "
                "an id of its own",
                display_path(path), id));
            continue;
        }
        if (auto lib = read_library(path, std::move(id), log, policy)) libs.push_back(std::move(*lib));
    }
    std::ranges::stable_sort(libs, [](const VocabularyLibrary& a, const VocabularyLibrary& b) { return a.id < b.id; });
    return libs;
}

std::vector<VocabularyLibrary> load_user_packs(const Logger& log) {
    return load_user_packs_from(fs::path(config::packs_dir()), log);
}

}  // namespace zorvik::dictionary
