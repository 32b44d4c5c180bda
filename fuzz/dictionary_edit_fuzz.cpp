// The dictionary edit applier on arbitrary files and edits: no crash, no hang, a result that
// always loads again, and an empty list of edits that changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/apply_edit.h"
#include "dictionary/dictionary.h"

namespace {

// The input is the file's text, a NUL, then edits: an op byte and its texts, each text ended
// by a 0x01 byte.
std::vector<zorvik::cmd::Edit> read_edits(std::string_view rest) {
    std::vector<zorvik::cmd::Edit> edits;
    auto next_text = [&]() {
        const std::size_t end = rest.find('\x01');
        std::string t(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        return t;
    };
    while (!rest.empty() && edits.size() < 16) {
        const unsigned op = static_cast<unsigned char>(rest[0]) % 8;
        rest.remove_prefix(1);
        switch (op) {
            case 0: edits.emplace_back(zorvik::cmd::AddVocabulary{next_text()}); break;
            case 1: {
                std::string from = next_text();
                edits.emplace_back(zorvik::cmd::RenameVocabulary{std::move(from), next_text()});
                break;
            }
            case 2: edits.emplace_back(zorvik::cmd::RemoveVocabulary{next_text()}); break;
            case 3: {
                std::string from = next_text();
                edits.emplace_back(zorvik::cmd::SetReplacement{std::move(from), next_text()});
                break;
            }
            case 4: edits.emplace_back(zorvik::cmd::RemoveReplacement{next_text()}); break;
            case 5: edits.emplace_back(zorvik::cmd::AddFiller{next_text()}); break;
            case 6: edits.emplace_back(zorvik::cmd::RemoveFiller{next_text()}); break;
            default: {
                std::string pack = next_text();
                edits.emplace_back(zorvik::cmd::SetPackEnabled{std::move(pack), pack.size() % 2 == 0});
                break;
            }
        }
    }
    return edits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::vector<zorvik::cmd::Edit> edits =
        read_edits(split == std::string_view::npos ? std::string_view{} : input.substr(split + 1));
    static const std::vector<zorvik::dictionary::VocabularyLibrary> packs{{"rust", "Rust", "", {"Cargo", "borrowck"}}};

    auto result = zorvik::dictionary::apply_edit_with(text, edits, packs);
    if (result) {
        // Whatever was written loads again, and applying nothing changes nothing.
        if (!zorvik::dictionary::build_dictionary(*result, packs)) __builtin_trap();
        auto same = zorvik::dictionary::apply_edit_with(*result, {}, packs);
        if (!same || *same != *result) __builtin_trap();
    } else if (result.error().display().empty()) {
        __builtin_trap();  // every refusal says why
    }
    return 0;
}
