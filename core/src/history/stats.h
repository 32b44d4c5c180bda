#pragma once
// Read-only views over the history file and the notes: the statistics page's totals and a
// Markdown export of everything.
#include <cstdint>
#include <filesystem>
#include <string>

#include "events/records.h"  // HistoryStats
#include "zorvik/common/result.h"

namespace zorvik::history {

// "exports" in the data folder.
std::filesystem::path exports_dir();

// Never fails: what cannot be read counts as nothing.
events::HistoryStats history_stats(const std::filesystem::path& history, const std::filesystem::path& notes);

struct ExportSummary {
    std::string path;
    std::uint64_t entries = 0;
    std::uint64_t notes = 0;
};

// A new "zorvik-export-<stamp>.md" in `target`, under its name only once whole; an existing
// file is never overwritten, and a failed export leaves no file behind. A notes folder it cannot
// read fails it, rather than passing for an export without notes.
Result<ExportSummary> export_history(const std::filesystem::path& target, const std::filesystem::path& history,
                                     const std::filesystem::path& notes);

// Removes what exports cut short by a killed engine left in the exports folder.
void remove_leftover_export_temps(const std::filesystem::path& dir);

}  // namespace zorvik::history
