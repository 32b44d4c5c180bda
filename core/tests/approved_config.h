#pragma once
// Settings a test writes as if the user had approved their buttons through consent: the
// approvals the text claims are recorded beside it as the engine records them.
#include <filesystem>
#include <fstream>
#include <string>

#include "action/approvals.h"
#include "config/config.h"

inline void write_approved_config(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    if (auto config = zorvik::config::deserialize_config(text))
        (void)zorvik::action::record_approvals(*config, zorvik::action::approvals_path(file));
}
