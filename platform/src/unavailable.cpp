#include "zorvik/platform/unavailable.h"

namespace zorvik::platform {

Error unavailable(std::string_view facility, std::string_view why) {
    std::string msg(facility);
    msg += " is not available";
    if (!why.empty()) {
        msg += " — ";
        msg += why;
    }
    return Error(std::move(msg));
}

}  // namespace zorvik::platform
