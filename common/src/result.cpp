#include "zorvik/common/result.h"

namespace zorvik {

std::string Error::display() const {
    std::string out = message_;
    for (const Error* c = cause(); c != nullptr; c = c->cause()) {
        out += ": ";
        out += c->message();
    }
    return out;
}

std::string context_text(std::string_view pattern, std::string_view argument) {
    std::string out;
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    out.reserve(pattern.size() + argument.size());
    out.append(pattern.substr(0, at));
    out.append(argument);
    out.append(pattern.substr(at + 2));
    return out;
}

}  // namespace zorvik
