#include "zorvik/common/paths.h"

#include <cstdlib>

namespace zorvik {

std::filesystem::path profile_dir() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return ".";
}

std::filesystem::path data_dir() { return profile_dir() / ".zorvik"; }

}  // namespace zorvik
