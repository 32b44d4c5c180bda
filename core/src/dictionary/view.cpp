#include "dictionary/view.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_map>

#include "config/accessors.h"
#include "dictionary/apply_edit.h"
#include "dictionary/builtin_packs.h"
#include "dictionary/dictionary.h"

namespace zorvik::dictionary {

namespace {

void fill_packs(events::DictionaryView& view, const std::vector<std::string>& enabled,
                std::span<const VocabularyLibrary> user_packs) {
    auto on = [&](std::string_view id) { return std::ranges::find(enabled, id) != enabled.end(); };
    for (const BuiltinPack& pack : kBuiltinPacks) {
        events::PackView p{
            std::string(pack.id), std::string(pack.title), std::string(pack.description), on(pack.id), {}, true};
        p.words.assign(pack.words.begin(), pack.words.end());
        view.packs.push_back(std::move(p));
    }
    for (const VocabularyLibrary& lib : user_packs)
        view.packs.push_back(events::PackView{lib.id, lib.title, lib.description, on(lib.id), lib.terms, false});
}

}  // namespace

events::DictionaryView build_dictionary_view(std::string_view text) {
    const std::vector<VocabularyLibrary> libs = load_user_packs(quiet_logger());
    return build_dictionary_view_with(text, libs, config::packs_dir());
}

events::DictionaryView build_dictionary_view_with(std::string_view text, std::span<const VocabularyLibrary> user_packs,
                                                  std::string packs_dir) {
    events::DictionaryView view;
    view.packs_dir = std::move(packs_dir);
    view.prompt_cap = kPromptCap;
    view.llm_cap = kLlmCap;
    view.max_term_chars = kMaxTermChars;

    auto file = deserialize_file_config(text);
    if (!file) {
        fill_packs(view, {kDefaultPacks.begin(), kDefaultPacks.end()}, user_packs);
        view.editable = false;
        view.reason = fmt::format("this file does not parse: {}", file.error().render());
        return view;
    }

    const std::vector<std::string> merged = merge_vocabulary_packs(*file, user_packs);
    std::unordered_map<std::string_view, std::size_t> first_place;
    for (std::size_t i = 0; i < merged.size(); ++i) first_place.try_emplace(merged[i], i);
    for (const std::string& term : file->vocabulary) {
        const auto it = first_place.find(term);
        view.vocabulary.push_back({term, it != first_place.end() && it->second < kPromptCap});
    }

    if (auto doc = toml::parse(text); !doc) {
        view.reason = fmt::format("this file does not parse: {}", doc.error().render());
    } else if (auto reason = edit_refusal_reason(*doc)) {
        view.reason = std::move(*reason);
    } else {
        view.editable = true;
    }

    fill_packs(view, enabled_pack_ids(*file), user_packs);
    for (const Replacement& r : file->replacements) view.replacements.push_back({r.from, r.to});
    view.extra_fillers = file->extra_fillers;
    view.effective_terms = merged.size();
    return view;
}

}  // namespace zorvik::dictionary
