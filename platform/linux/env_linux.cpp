#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/env.h"

namespace zorvik::platform {
namespace {

Status check_name(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return fail("invalid environment variable name");
    return {};
}

}  // namespace

std::optional<std::string> env_raw(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> env_text(std::string_view name) {
    auto v = env_raw(name);
    if (v && !is_valid_utf8(*v)) return std::nullopt;
    return v;
}

bool env_names_path(std::string_view name, const std::filesystem::path& path) {
    const auto named = env_text(name);
    return named && std::filesystem::path(*named) == path;
}

Status set_env(std::string_view name, std::string_view value) {
    if (auto ok = check_name(name); !ok) return ok;
    if (value.find('\0') != std::string_view::npos) return fail("the value holds a NUL character");
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) return fail(std::strerror(errno));
    return {};
}

Status unset_env(std::string_view name) {
    if (auto ok = check_name(name); !ok) return ok;
    if (::unsetenv(std::string(name).c_str()) != 0) return fail(std::strerror(errno));
    return {};
}

void with_env_default(std::string_view name, std::string_view value, const std::function<void()>& fn) {
    const bool ours = !env_raw(name) && set_env(name, value);
    fn();
    if (ours) (void)unset_env(name);
}

std::optional<std::filesystem::path> local_app_data_dir() {
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"})
        if (auto v = env_text(name); v && !v->empty()) return std::filesystem::path(*v);
    if (auto home = env_text("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path profile_dir() { return zorvik::profile_dir(env_raw); }

std::filesystem::path data_dir() { return zorvik::data_dir(env_raw); }

}  // namespace zorvik::platform
