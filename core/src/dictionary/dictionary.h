#pragma once
// The user's dictionary: vocabulary for the recogniser and the cleanup model,
// replacements for recurring mishearings, and extra filler words.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/builtin_packs.h"
#include "dictionary/file_config.h"
#include "dictionary/packs.h"
#include "zorvik/common/result.h"

namespace zorvik::dictionary {

struct Dictionary {
    std::vector<std::string> terms;          // the merged vocabulary
    std::vector<Replacement> replacements;   // file order
    std::vector<std::string> extra_fillers;  // ASCII-lower-cased, otherwise as written
    std::string file_path;                   // "builtin", the file's path, or empty from raw text
    std::string unreadable;                  // why the user's file there was not used, when it was not
};

inline constexpr std::size_t kPromptCap = 36;
inline constexpr std::size_t kLlmCap = 256;
inline constexpr std::size_t kMaxTermChars = 40;

// ZORVIK_DICTIONARY when set, else dictionary.toml in the data folder.
std::string dictionary_path();

// The largest dictionary file that is read.
inline constexpr std::uintmax_t kMaxDictionaryBytes = std::uintmax_t{16} << 20;

// The dictionary file's text, read as every reader of it must: the user's own regular file,
// at most kMaxDictionaryBytes, UTF-8. Nothing when there is no file; the error names the file.
Result<std::optional<std::string>> read_dictionary_file(const std::filesystem::path& path);

// The built-in default: the developer library's terms, nothing else, "builtin".
Dictionary builtin_pack_entry();

// Never fail: a missing file gives the built-in default silently, a broken one with a
// line to `log`, an unreadable one (another user's, too large, not text) with `unreadable` set.
Dictionary load_dictionary(const Logger& log);
Dictionary load_dictionary_from(const std::filesystem::path& path, const Logger& log);
// The same with the packs folder given.
Dictionary load_dictionary_from(const std::filesystem::path& path, const std::filesystem::path& packs,
                                const Logger& log);

// From dictionary text and the user libraries; `file_path` stays empty.
std::expected<Dictionary, toml::TomlError> build_dictionary(std::string_view text,
                                                            std::span<const VocabularyLibrary> user_packs);
// From text, with the user libraries loaded quietly.
std::expected<Dictionary, toml::TomlError> parse_dictionary_text(std::string_view text);

std::string vocabulary_prompt_line(const Dictionary& dict);
// Terms and replacement targets, trimmed, valid and distinct, at most kLlmCap.
std::vector<std::string_view> effective_terms(const Dictionary& dict);
bool is_valid_term(std::string_view text);
// Whole-word, ASCII-case-insensitive replacements in file order.
std::string apply_replacements(const Dictionary& dict, std::string_view text);
std::string dictionary_summary(const Dictionary& dict);

// Writes the whole file through a ".tmp" sibling and a rename, creating its folder first.
Status write_dictionary_file(const std::filesystem::path& path, std::string_view text);

}  // namespace zorvik::dictionary
