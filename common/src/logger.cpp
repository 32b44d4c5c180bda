#include "zorvik/common/logger.h"

#include <cstdio>
#include <string>

namespace zorvik {

Logger stderr_logger() {
    return [](std::string_view line) {
        std::string text(line);
        text.push_back('\n');
        (void)std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
}

Logger quiet_logger() {
    return [](std::string_view) {};
}

}  // namespace zorvik
