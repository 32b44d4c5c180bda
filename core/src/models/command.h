#pragma once
// `zorvik-core --models [download]`: the models table, and the downloads on request.
#include <ostream>
#include <span>
#include <string>

#include "models/download.h"
#include "zorvik/common/result.h"

namespace zorvik::models {

// args: what follows "--models" ("download" or nothing).
Status models_command(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                      const DownloadSettings& settings, const DownloadEvents& events);

// The entry's form: prints a failure as "error: {}" to `err` and returns the exit code.
int run_models_command(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                       const DownloadSettings& settings = {}, const DownloadEvents& events = {});

}  // namespace zorvik::models
