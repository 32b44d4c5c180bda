#pragma once
// The history file: one JSON line per dictation in "history.jsonl", appended at the end of
// every dictation, kept near 2 MiB by compaction, and read through bounded windows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/logger.h"
#include "events/records.h"  // HistoryEntry
#include "zorvik/common/json_writer.h"
#include "zorvik/common/result.h"

namespace zorvik::history {

inline constexpr std::uint64_t kHistoryCompactAbove = 2'097'152;  // bytes
inline constexpr std::uint64_t kHistoryCompactBytes = 1'048'576;  // kept at most
inline constexpr std::size_t kHistoryCompactLines = 2000;         // kept at most
inline constexpr std::uint64_t kHistoryViewWindow = 524'288;      // bytes read for the view
inline constexpr std::uint64_t kHistoryCountWindow = 4'194'304;   // bytes read for counting

// ZORVIK_HISTORY when set (and valid UTF-8), else "history.jsonl" in the data folder.
std::filesystem::path history_path();

events::HistoryEntry new_history_entry(std::string_view text, std::string_view route, std::string_view app,
                                       std::uint64_t audio_ms, std::uint64_t total_ms);
void serialize_history_entry(const events::HistoryEntry& entry, JsonWriter& w);

// One line of the file; nothing for a blank or unreadable line.
std::optional<events::HistoryEntry> parse_jsonl_line(std::string_view line);

// Appends one line; failures go to `log` and lose only this entry.
void append_history(const events::HistoryEntry& entry, const Logger& log);
void append_history_at(const std::filesystem::path& path, const events::HistoryEntry& entry, const Logger& log);

// Newest first, at most `limit`, from the last 512 KiB of the file.
std::vector<events::HistoryEntry> read_recent_history(std::size_t limit);
std::vector<events::HistoryEntry> read_recent_history_at(const std::filesystem::path& path, std::size_t limit);

// Non-blank lines in the first 4 MiB.
// The store's first kHistoryCountWindow bytes; `failed` when a read error cut them short.
// Nothing when the file cannot be opened.
struct HistoryWindow {
    std::string text;
    bool failed = false;
};
std::optional<HistoryWindow> read_history_window(const std::filesystem::path& path);

std::uint64_t history_entry_count();
std::uint64_t history_entry_count_at(const std::filesystem::path& path);

// Empties the file, which stays (a link keeps pointing at it); the number of entries removed.
// A missing file has none, and is not made.
Result<std::uint64_t> clear_history();
Result<std::uint64_t> clear_history_at(const std::filesystem::path& path);

// The number of entries a view asks for: the limit or 100, within 1..500.
std::uint64_t history_page_size(std::optional<std::uint32_t> limit);

}  // namespace zorvik::history
