// Where config.toml lives, loading it, saving it, and the legacy host migration.
#include "config/config.h"

#include <array>
#include <cstdio>
#include <fmt/format.h>
#include <system_error>

#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"
#include "zorvik/platform/env.h"

// Hosts of the maker's cleanup service; set at build time.
#ifndef ZORVIK_LEGACY_HOST
#define ZORVIK_LEGACY_HOST "api.zorvik.io"
#endif
#ifndef ZORVIK_CURRENT_HOST
#define ZORVIK_CURRENT_HOST "cloud.zorvik.dev"
#endif
#ifndef ZORVIK_LEGACY_STAGING_HOST
#define ZORVIK_LEGACY_STAGING_HOST "staging-api.zorvik.io"
#endif
#ifndef ZORVIK_CURRENT_STAGING_HOST
#define ZORVIK_CURRENT_STAGING_HOST "staging.cloud.zorvik.dev"
#endif

namespace zorvik::config {
namespace fs = std::filesystem;

namespace {

struct HostRow {
    std::string_view legacy;
    std::string_view current;
};
constexpr std::array<HostRow, 2> kLegacyHosts = {{
    {ZORVIK_LEGACY_HOST, ZORVIK_CURRENT_HOST},
    {ZORVIK_LEGACY_STAGING_HOST, ZORVIK_CURRENT_STAGING_HOST},
}};

// The settings the user named through ZORVIK_CONFIG (a managed file, say) are read whoever owns
// them and keep their permissions; the data folder's own are private data.
bool named_by_user(const fs::path& path) { return platform::env_names_path("ZORVIK_CONFIG", path); }

ReadOptions settings_read_options(const fs::path& path) {
    return named_by_user(path) ? named_file(kMaxSettingsBytes) : private_file(kMaxSettingsBytes);
}

// The settings file's text as TOML reads it: a regular file of this user (or the one the user
// named), bounded in size, UTF-8, a leading byte-order mark (some editors write one) not part of it.
Result<std::string> settings_text(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxSettingsBytes)
        return fail(fmt::format("it is {} bytes, over the limit of {} MiB", size, kMaxSettingsBytes >> 20));
    auto text = read_file(path, settings_read_options(path));
    if (!text) return text;
    if (!is_valid_utf8(*text)) return fail("it is not valid UTF-8");
    if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
    return text;
}

// Why the file there cannot be used as settings, or nothing when it can (or is absent).
std::optional<std::string> settings_problem(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    auto text = settings_text(path);
    if (!text) return text.error().display();
    auto config = deserialize_config(*text);
    if (!config) return config.error().render();
    return std::nullopt;
}

void owner_only(const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

// A free "<name>.broken-<UTC stamp>[-n]" beside the file.
fs::path broken_name(const fs::path& real) {
    std::error_code ec;
    const std::string stamp = ".broken-" + utc_file_stamp_now();
    fs::path kept = real;
    kept += stamp;
    for (int n = 2; fs::exists(fs::symlink_status(kept, ec)) && n < 1000; ++n) {
        kept = real;
        kept += fmt::format("{}-{}", stamp, n);
    }
    return kept;
}

}  // namespace

fs::path config_path() {
    if (auto v = platform::env_text("ZORVIK_CONFIG")) return fs::path(*v);
    return platform::data_dir() / "config.toml";
}

std::string migrate_cleanup_endpoint(std::string_view endpoint) {
    const std::size_t sep = endpoint.find("://");
    if (sep == std::string_view::npos) return std::string(endpoint);
    const std::string_view scheme = endpoint.substr(0, sep);
    const std::string_view after = endpoint.substr(sep + 3);
    const std::size_t slash = after.find('/');
    const std::string_view host = after.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : after.substr(slash);
    const std::string lowered = ascii_lower(host);
    for (const auto& row : kLegacyHosts)
        if (lowered == ascii_lower(row.legacy))
            return std::string(scheme) + "://" + std::string(row.current) + std::string(rest);
    return std::string(endpoint);
}

LoadedSettings config_load_checked(const fs::path& path, const Logger& log) {
    LoadedSettings out;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return out;
    auto text = settings_text(path);
    if (!text) {
        out.unreadable = fmt::format("could not be read ({})", text.error().display());
        log(fmt::format("config: {} {} — using defaults, and NOT overwriting it", display_path(path), *out.unreadable));
        return out;
    }
    auto config = deserialize_config(*text);
    if (!config) {
        std::string report = config.error().render();
        out.unreadable = fmt::format("failed to parse ({})", report);
        log(fmt::format("config: {} failed to parse ({}) — using defaults, and NOT overwriting it", display_path(path),
                        report));
        return out;
    }
    if (config->cleanup_endpoint) config->cleanup_endpoint = migrate_cleanup_endpoint(*config->cleanup_endpoint);
    out.config = std::move(*config);
    return out;
}

Config config_load_from(const fs::path& path, const Logger& log) { return config_load_checked(path, log).config; }

Result<fs::path> keep_unreadable_settings(const fs::path& path) {
    if (Status ok = check_replaceable_file(path); !ok) return std::unexpected(ok.error());
    // Loading leaves the file itself, its permissions included, as it is; the copy is bounded,
    // so a huge file costs nothing at every start.
    auto bytes = read_file(path, private_file(kMaxSettingsBytes));
    if (!bytes) return fail(fmt::format("no copy kept: {}", bytes.error().display()));
    const std::string prefix = path.filename().string() + ".broken-";
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->path().filename().string().starts_with(prefix) || !it->is_regular_file(ignored) ||
            it->is_symlink(ignored) || it->file_size(ignored) != bytes->size())
            continue;
        auto other =
            read_file(it->path(), ReadOptions{.max_bytes = kMaxSettingsBytes, .own_only = true, .follow_links = false});
        if (other && *other == *bytes) return it->path();
    }
    const fs::path kept = broken_name(dir / path.filename());
    if (Status w = write_file_atomic(kept, *bytes, WriteOptions{.owner_only = true}); !w)
        return std::unexpected(w.error());
    return kept;
}

Config config_load(const Logger& log) { return config_load_from(config_path(), log); }

Result<fs::path> config_save_to(const Config& config, const fs::path& path, const Logger& log) {
    const std::string shown = display_path(path);
    if (path.empty()) return std::unexpected(Error(fmt::format("failed to write {}", shown), Error("empty path")));
    const bool named = named_by_user(path);
    std::error_code ec;
    if (path.has_parent_path())
        if (Status made = named ? make_named_dir(path.parent_path()) : make_private_dir(path.parent_path()); !made)
            return std::unexpected(
                Error(fmt::format("failed to create {}", display_path(path.parent_path())), made.error()));
    auto text = config_file_text(config);
    if (!text) return std::unexpected(std::move(text.error()).context("failed to serialise config"));
    // Never a file the next start would refuse.
    if (text->size() > kMaxSettingsBytes)
        return std::unexpected(Error(fmt::format("failed to write {}", shown),
                                     Error(fmt::format("the settings would be {} bytes, over the limit of {} MiB",
                                                       text->size(), kMaxSettingsBytes >> 20))));
    // A folder, a FIFO, a device, a link to nothing or another user's file stays as it is.
    if (Status ok = check_replaceable_file(path); !ok)
        return std::unexpected(Error(fmt::format("failed to write {}", shown), ok.error()));
    // A file that does not read as settings holds the user's buttons, integrations and secrets:
    // keep its bytes rather than replacing them with the defaults. One bounded copy, in the folder
    // the user's settings name is in (the data folder, also when config.toml is a link), and one
    // per broken content: the copy kept at start is not made again.
    std::optional<fs::path> linked_copy;  // the old file under a second name
    if (fs::exists(path, ec)) {
        if (const std::optional<std::string> problem = settings_problem(path)) {
            auto kept = keep_unreadable_settings(path);
            if (!kept && !fs::is_symlink(fs::symlink_status(path, ec))) {
                // Past the bound of a copy, a plain file in the data folder gets a second name
                // instead, at no cost; a linked one is never copied beside its target.
                const fs::path second = broken_name(path);
                fs::create_hard_link(path, second, ec);
                if (!ec) {
                    kept = second;
                    linked_copy = second;
                    if (!named) owner_only(second);
                }
            }
            if (!kept)
                return std::unexpected(
                    Error(fmt::format("failed to write {}", shown),
                          Error(fmt::format("it does not read as settings ({}) and a copy could not be kept beside it",
                                            *problem),
                                kept.error())));
            log(fmt::format("config: {} did not read as settings; kept it as {} before saving", shown,
                            display_path(*kept)));
        }
    }
    auto written = write_file_atomic(path, *text, named ? named_write() : private_write());
    if (!written) return std::unexpected(std::move(written.error()).context(fmt::format("failed to write {}", shown)));
    // The copy under a second name of a file the user named is the same file until the save
    // replaced it: made the owner's alone only now, so the named file keeps its mode.
    if (linked_copy && named) owner_only(*linked_copy);
    return path;
}

Result<fs::path> config_save(const Config& config, const Logger& log) {
    return config_save_to(config, config_path(), log);
}

}  // namespace zorvik::config
