#pragma once
// Turning plain secrets of the settings into their protected stored form.
#include <string>
#include <vector>

#include "config/config.h"
#include "zorvik/platform/secret.h"

namespace zorvik::config {

struct SecretProtection {
    bool changed = false;               // something was replaced; save the settings
    std::vector<std::string> problems;  // one line per secret that stayed plain, without the secret
};

// Protects the cleanup token and every integration secret that is not blank and not yet in
// the stored form. A secret that cannot be protected stays as it was and is named in
// `problems`, for the caller to report as an error.
SecretProtection protect_config_secrets(Config& c, platform::SecretProtector& secrets);

}  // namespace zorvik::config
