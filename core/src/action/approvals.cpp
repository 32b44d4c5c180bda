#include "action/approvals.h"

#include <fmt/format.h>

#include <set>
#include <string>

#include "config/buttons.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/sha256.h"
#include "zorvik/common/text.h"

namespace zorvik::action {
namespace fs = std::filesystem;

namespace {

// One line per approval: far more than anyone has buttons.
constexpr std::uintmax_t kMaxApprovalsBytes = 256 << 10;

// The button's id and its command lines, each piece length-prefixed so no two differ only in
// where one piece ends.
std::string approval_digest(const config::ButtonEntry& b) {
    Sha256 h;
    auto piece = [&](std::string_view s) {
        h.update(fmt::format("{}:", s.size()));
        h.update(s);
    };
    piece(trim(b.id.value_or("")));
    for (const auto& [command, args] : config::button_commands(b)) {
        piece(command);
        h.update(fmt::format("{}:", args.size()));
        for (const std::string& a : args) piece(a);
    }
    return to_hex(h.finish());
}

std::set<std::string> recorded(const fs::path& file) {
    std::set<std::string> out;
    auto text = read_file(file, ReadOptions{.max_bytes = kMaxApprovalsBytes, .own_only = true, .follow_links = false});
    if (!text) return out;
    for (std::string_view line : text_lines(*text))
        if (!trim(line).empty()) out.emplace(trim(line));
    return out;
}

}  // namespace

fs::path approvals_path(const fs::path& config_file) { return config_file.parent_path() / "button-approvals"; }

bool withdraw_unrecorded_approvals(config::Config& config, const fs::path& file) {
    if (!config.buttons) return false;
    std::set<std::string> known;
    bool read = false;
    bool withdrawn = false;
    for (config::ButtonEntry& b : *config.buttons) {
        if (!b.approved.value_or(false) || config::button_commands(b).empty()) continue;
        if (!read) known = recorded(file), read = true;
        if (known.contains(approval_digest(b))) continue;
        b.approved = false;
        withdrawn = true;
    }
    return withdrawn;
}

Status record_approvals(const config::Config& config, const fs::path& file) {
    std::string text;
    if (config.buttons)
        for (const config::ButtonEntry& b : *config.buttons)
            if (b.approved.value_or(false)) text += approval_digest(b) + "\n";
    if (Status w = write_file_atomic(file, text, WriteOptions{.follow_links = false}); !w)
        return failf("could not record the approval in {} ({})", display_path(file), w.error().display());
    return {};
}

}  // namespace zorvik::action
