#pragma once
// Small edits of dictionary.toml applied to the file's own text: only the touched values
// change; comments, blank lines, quoting and indentation elsewhere stay byte for byte.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/edit.h"
#include "dictionary/packs.h"
#include "zorvik/common/result.h"
#include "zorvik/common/toml.h"

namespace zorvik::dictionary {

// Edits other than additions that one command may carry.
inline constexpr std::size_t kMaxChangesPerEdit = 1000;

// The new text of the whole file, or the refusal sentence. Writes nothing; the user
// libraries are read quietly from the packs folder.
Result<std::string> apply_edit(std::string_view text, std::span<const cmd::Edit> edits);
// The same with the user libraries given.
Result<std::string> apply_edit_with(std::string_view text, std::span<const cmd::Edit> edits,
                                    std::span<const VocabularyLibrary> user_packs);

// Why the file cannot be edited in place, or nothing.
std::optional<std::string> edit_refusal_reason(const toml::Document& doc);

// The text trimmed of Unicode white space, or why it cannot be stored under `label`.
Result<std::string> check_edit_text(std::string_view text, std::string_view label);

// `packs` when it is a list, else the default libraries unless `include_defaults = false`.
std::vector<std::string> enabled_library_ids(const toml::Document& doc);

}  // namespace zorvik::dictionary
