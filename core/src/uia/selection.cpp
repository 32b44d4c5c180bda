#include "uia/selection.h"

#include <fmt/format.h>

namespace zorvik::uia {

std::string selection_text(Automation* uia, Inserter* inserter, std::size_t max, const Logger& log) {
    if (uia != nullptr)
        if (auto text = selection_text_uia(*uia, max)) return std::move(*text);
    if (inserter == nullptr) return {};
    auto copied = inserter->copy_selection();
    if (!copied) {
        log(fmt::format("selection: clipboard fallback failed ({})", copied.error().display()));
        return {};
    }
    return copied->value_or(std::string());
}

}  // namespace zorvik::uia
