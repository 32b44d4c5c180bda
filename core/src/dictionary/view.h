#pragma once
// What the dictionary page shows of dictionary.toml: its lists, the libraries, how many
// terms reach the recogniser, and whether the list editors may change the file in place.
#include <span>
#include <string>
#include <string_view>

#include "dictionary/packs.h"
#include "events/records.h"

namespace zorvik::dictionary {

// From the file's text (empty when it is missing or unreadable); reads the packs folder quietly.
events::DictionaryView build_dictionary_view(std::string_view text);
// The same with the user libraries and the packs folder's text given.
events::DictionaryView build_dictionary_view_with(std::string_view text, std::span<const VocabularyLibrary> user_packs,
                                                  std::string packs_dir);

}  // namespace zorvik::dictionary
