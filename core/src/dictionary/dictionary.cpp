#include "dictionary/dictionary.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

#include "zorvik/common/chars.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::dictionary {

std::string dictionary_path() {
    if (auto v = platform::env_text("ZORVIK_DICTIONARY")) return *v;
    return to_valid_utf8((platform::data_dir() / "dictionary.toml").string());
}

Dictionary builtin_pack_entry() {
    Dictionary dict;
    dict.terms = merge_vocabulary_packs(FileConfig{}, {});
    dict.file_path = "builtin";
    return dict;
}

Dictionary load_dictionary(const Logger& log) { return load_dictionary_from(dictionary_path(), log); }

namespace {

Dictionary from_file(FileConfig file, std::span<const VocabularyLibrary> user_packs) {
    Dictionary dict;
    dict.terms = merge_vocabulary_packs(file, user_packs);
    dict.replacements = std::move(file.replacements);
    dict.extra_fillers.reserve(file.extra_fillers.size());
    for (const std::string& f : file.extra_fillers) dict.extra_fillers.push_back(ascii_lower(f));
    return dict;
}

Dictionary load_dictionary_text(const std::filesystem::path& path, std::string_view text,
                                const std::vector<VocabularyLibrary>& libs, const Logger& log) {
    auto file = deserialize_file_config(text);
    const std::string shown = display_path(path);
    if (!file) {
        log(fmt::format("dictionary: {} failed to parse ({}) \u2014 using builtin defaults", shown,
                        file.error().render()));
        return builtin_pack_entry();
    }
    for (const std::string& id : file->packs.value_or(std::vector<std::string>{})) {
        const bool known = builtin_pack(id) != nullptr ||
                           std::ranges::any_of(libs, [&](const VocabularyLibrary& l) { return l.id == id; });
        if (!known) log(fmt::format("dictionary: {} enables unknown vocabulary library {} \u2014 skipped", shown, id));
    }
    Dictionary dict = from_file(std::move(*file), libs);
    dict.file_path = shown;
    return dict;
}

}  // namespace

std::expected<Dictionary, toml::TomlError> build_dictionary(std::string_view text,
                                                            std::span<const VocabularyLibrary> user_packs) {
    auto file = deserialize_file_config(text);
    if (!file) return std::unexpected(std::move(file.error()));
    return from_file(std::move(*file), user_packs);
}

std::expected<Dictionary, toml::TomlError> parse_dictionary_text(std::string_view text) {
    return build_dictionary(text, load_user_packs(quiet_logger()));
}

namespace {

// A dictionary the user named (a team's shared file, say) is read whoever owns it and keeps its
// permissions; the data folder's own is private data.
bool named_by_user(const std::filesystem::path& path) { return platform::env_names_path("ZORVIK_DICTIONARY", path); }

}  // namespace

Result<std::optional<std::string>> read_dictionary_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return std::optional<std::string>{};
    const ReadOptions policy =
        named_by_user(path) ? named_file(kMaxDictionaryBytes) : private_file(kMaxDictionaryBytes);
    auto text = read_file(path, policy);
    if (text && !is_valid_utf8(*text)) text = fail("it is not UTF-8 text");
    if (!text) return failf("could not read {} ({})", display_path(path), text.error().display());
    return std::optional<std::string>(std::move(*text));
}

namespace {

// `libs` loads the user libraries, only when there is a dictionary to merge them into.
template <typename Libs>
Dictionary load_with(const std::filesystem::path& path, Libs libs, const Logger& log) {
    auto text = read_dictionary_file(path);
    if (!text) {
        Dictionary dict = builtin_pack_entry();
        dict.unreadable = text.error().display();
        log(fmt::format("dictionary: {} \u2014 using builtin defaults", dict.unreadable));
        return dict;
    }
    if (!*text) return builtin_pack_entry();
    return load_dictionary_text(path, **text, libs(), log);
}

}  // namespace

Dictionary load_dictionary_from(const std::filesystem::path& path, const Logger& log) {
    return load_with(
        path, [&] { return load_user_packs(log); }, log);
}

Dictionary load_dictionary_from(const std::filesystem::path& path, const std::filesystem::path& packs,
                                const Logger& log) {
    return load_with(
        path, [&] { return load_user_packs_from(packs, log); }, log);
}

bool is_valid_term(std::string_view text) {
    if (text.empty() || char_count(text) > kMaxTermChars) return false;
    bool has_alnum = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = next_scalar(text, i);
        if (chars::is_control(c)) return false;
        if (chars::is_alphanumeric(c)) has_alnum = true;
    }
    return has_alnum;
}

std::vector<std::string_view> effective_terms(const Dictionary& dict) {
    std::vector<std::string_view> taken;
    std::unordered_set<std::string_view> seen;
    auto offer = [&](std::string_view candidate) {
        const std::string_view t = trim(candidate);
        if (!is_valid_term(t) || !seen.insert(t).second) return;
        taken.push_back(t);
    };
    for (const std::string& term : dict.terms) {
        if (taken.size() >= kLlmCap) return taken;
        offer(term);
    }
    for (const Replacement& r : dict.replacements) {
        if (taken.size() >= kLlmCap) return taken;
        offer(r.to);
    }
    return taken;
}

std::string vocabulary_prompt_line(const Dictionary& dict) {
    const std::size_t n = std::min(dict.terms.size(), kPromptCap);
    return fmt::format("Vocabulary: {}.",
                       fmt::join(dict.terms.begin(), dict.terms.begin() + static_cast<long>(n), ", "));
}

std::string dictionary_summary(const Dictionary& dict) {
    const std::size_t n = dict.terms.size();
    const std::string terms_part =
        n <= kPromptCap ? fmt::format("{} terms", n)
                        : fmt::format("{} terms ({} in prompt \u2014 latency cap, put the rest in [[replacements]])", n,
                                      kPromptCap);
    return fmt::format("{} ({}, {} replacements, {} extra fillers)", dict.file_path, terms_part,
                       dict.replacements.size(), dict.extra_fillers.size());
}

namespace {

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string replace_whole_words(const std::string& current, std::string_view from, std::string_view to) {
    const std::string lower = ascii_lower(current);
    const std::string needle = ascii_lower(from);
    std::string out;
    out.reserve(current.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = lower.find(needle, pos);
        if (start == std::string::npos) {
            out.append(current, pos);
            return out;
        }
        const std::size_t end = start + needle.size();
        const bool left_ok = start == 0 || !is_word_byte(current[start - 1]);
        const bool right_ok = end == current.size() || !is_word_byte(current[end]);
        if (left_ok && right_ok) {
            out.append(current, pos, start - pos);
            out.append(to);
        } else {
            out.append(current, pos, end - pos);
        }
        pos = end;
    }
}

}  // namespace

std::string apply_replacements(const Dictionary& dict, std::string_view text) {
    std::string current(text);
    for (const Replacement& r : dict.replacements) {
        if (r.from.empty()) continue;
        current = replace_whole_words(current, r.from, r.to);
    }
    return current;
}

Status write_dictionary_file(const std::filesystem::path& path, std::string_view text) {
    const bool named = named_by_user(path);
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty())
        if (Status made = named ? make_named_dir(parent) : make_private_dir(parent); !made)
            return std::unexpected(
                std::move(made.error()).context(context_text("could not create {}", display_path(parent))));
    // A ".tmp" sibling renamed over the file: a crash mid-write never leaves half a dictionary.
    // A linked file is written at its target, so the link stays.
    std::error_code link_ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, link_ec)) {
        target = std::filesystem::weakly_canonical(path, link_ec);
        if (link_ec) target = path;
    }
    // Written only when it is the user's own: a shared dictionary of another user is left as it is.
    if (auto written = write_file_atomic(target, text, named ? named_write() : private_write()); !written)
        return std::unexpected(
            std::move(written.error()).context(context_text("could not write {}", display_path(path))));
    return {};
}

}  // namespace zorvik::dictionary
