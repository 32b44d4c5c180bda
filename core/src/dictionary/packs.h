#pragma once
// Vocabulary libraries in memory: the user's library files and the merged term list.
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "dictionary/file_config.h"
#include "zorvik/common/logger.h"

namespace zorvik::dictionary {

// One user library read from the packs folder.
struct VocabularyLibrary {
    std::string id;                  // the file stem; never a built-in id
    std::string title;               // the file's title, else the id
    std::string description;         // the file's description, else empty
    std::vector<std::string> terms;  // trimmed entries that pass is_valid_term, file order
};
using UserPack = VocabularyLibrary;

// Reads every library file at the top of `dir`, sorted by id. Skipped files and dropped
// entries are reported to `log`, one line each.
std::vector<VocabularyLibrary> load_user_packs_from(const std::filesystem::path& dir, const Logger& log);
// The packs folder (ZORVIK_PACKS_DIR, else "packs" in the data folder).
std::vector<VocabularyLibrary> load_user_packs(const Logger& log);

// The user's own terms first, then the words of each enabled built-in library in table
// order, then each enabled user library in the given order; no text twice.
std::vector<std::string> merge_vocabulary_packs(const FileConfig& file, std::span<const VocabularyLibrary> user_packs);

}  // namespace zorvik::dictionary
