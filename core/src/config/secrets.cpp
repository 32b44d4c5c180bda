#include "config/secrets.h"

#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::config {
namespace {

bool needs_protection(const std::optional<std::string>& v) {
    return v && !trim(*v).empty() && !v->starts_with(platform::kProtectedPrefix);
}

}  // namespace

SecretProtection protect_config_secrets(Config& c, platform::SecretProtector& secrets) {
    SecretProtection out;
    auto protect = [&](std::optional<std::string>& field, const std::string& what) {
        if (!needs_protection(field)) return;
        auto stored = platform::protect_secret(secrets, trim(*field));
        if (!stored) {
            out.problems.push_back(
                fmt::format("config: could not encrypt {}, so it stays readable in the config file ({})", what,
                            stored.error().display()));
            return;
        }
        field = std::move(*stored);
        out.changed = true;
    };
    protect(c.cleanup_token, "the cleanup token");
    if (c.integrations) {
        std::size_t position = 0;
        for (auto& e : *c.integrations) {
            ++position;
            const std::string name =
                e.name && !trim(*e.name).empty() ? std::string(trim(*e.name)) : fmt::format("#{}", position);
            protect(e.secret, fmt::format("the secret of integration {}", name));
        }
    }
    return out;
}

}  // namespace zorvik::config
