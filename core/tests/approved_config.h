#pragma once
// Settings a test writes as if the user had approved their buttons through consent: the
// approvals the text claims are recorded beside it as the engine records them. A step that
// fails is a fatal failure: callers wrap the call in ASSERT_NO_FATAL_FAILURE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "action/approvals.h"
#include "config/config.h"

inline void write_approved_config(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    ASSERT_TRUE(out) << "could not write " << file;
    // Settings that do not read approve nothing: some tests start the engine on a broken file.
    const auto config = zorvik::config::deserialize_config(text);
    if (!config) return;
    const auto recorded = zorvik::action::record_approvals(*config, zorvik::action::approvals_path(file));
    ASSERT_TRUE(recorded) << "the approvals were not recorded: " << recorded.error().display();
}
