#include "zorvik/common/url.h"

namespace zorvik {

std::string with_default_scheme(std::string_view address) {
    if (address.find("://") != std::string_view::npos) return std::string(address);
    return "https://" + std::string(address);
}

std::string url_join(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return with_default_scheme(base) + std::string(path);
}

}  // namespace zorvik
