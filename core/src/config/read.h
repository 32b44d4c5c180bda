#pragma once
// Readers of the records kept in config.toml, for other readers of the same records
// (settings commands carry them too).
#include <span>
#include <string_view>

#include "config/entries.h"
#include "zorvik/common/toml_read.h"

namespace zorvik::config {

// One array element: a table key by key, an array by position; other kinds fail with
// "struct IntegrationEntry" (and so on). Unknown keys are walked and dropped.
toml::Read<IntegrationEntry> read_integration_entry(const toml::Value& v);
toml::Read<ButtonEntry> read_button_entry(const toml::Value& v);
toml::Read<StepEntry> read_step_entry(const toml::Value& v);

}  // namespace zorvik::config
