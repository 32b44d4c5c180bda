#include "zorvik/common/paths.h"

namespace zorvik {

std::filesystem::path profile_dir(const EnvReader& env) {
    for (std::string_view name : {"USERPROFILE", "HOME"})
        if (auto v = env(name); v && !v->empty()) return *v;
    return ".";
}

std::filesystem::path data_dir(const EnvReader& env) { return profile_dir(env) / ".zorvik"; }

}  // namespace zorvik
