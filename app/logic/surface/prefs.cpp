#include <fmt/format.h>

#include <iostream>

#include "surface/surface.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

namespace fs = std::filesystem;

SurfacePaths default_surface_paths() {
    SurfacePaths p;
    std::optional<fs::path> local = platform::local_app_data_dir();
    if (!local) {
        // A TMPDIR that names no folder leaves the system's own.
        std::error_code ec;
        local = fs::temp_directory_path(ec);
        if (ec) local = "/tmp";
    }
    p.ui_prefs = *local / "Zorvik" / "ui-prefs.json";
    fs::path config;
    if (auto x = platform::env_text("XDG_CONFIG_HOME"); x && !x->empty() && fs::path(*x).is_absolute())
        config = *x;
    else
        config = platform::profile_dir() / ".config";
    p.autostart = config / "autostart" / "zorvik-ui.desktop";
    p.data_dir = platform::data_dir();
    p.first_run = *local / "Zorvik" / "first-run";
    return p;
}

namespace {

// Preferences are a few hundred bytes; a larger file is not ours to load.
constexpr std::uintmax_t kMaxUiPrefsBytes = 1 << 20;

// A desktop entry is a few lines; ours is under 300 bytes.
constexpr std::uintmax_t kMaxAutostartEntryBytes = 64 << 10;

// The file's text, read as it is written: the user's own regular file (a link to one is
// followed, as saving does), bounded, without waiting on a FIFO. Nothing when there is none.
Result<std::optional<std::string>> read_ui_prefs_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return std::optional<std::string>{};
    auto text = read_file(file, ReadOptions{.max_bytes = kMaxUiPrefsBytes, .own_only = true});
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

}  // namespace

UiPrefs load_ui_prefs(const fs::path& file) {
    auto text = read_ui_prefs_file(file);
    if (!text || !*text) return {};
    auto prefs = read_ui_prefs_text(**text);
    return prefs ? *prefs : UiPrefs{};
}

// A file that is there but cannot be read as preferences is the user's own doing or a damaged
// disk; its bytes are kept beside the new one ("ui-prefs.json.damaged") rather than lost. One
// that cannot be read at all (another user's, too large, not a file) is left as it is.
Result<UiPrefs> store_ui_prefs(const fs::path& file, const UiPrefs& prefs) {
    std::error_code ec;
    if (auto dir = make_private_dir(file.parent_path()); !dir)
        return fail(
            fmt::format("could not use the folder {} ({})", display_path(file.parent_path()), dir.error().display()));
    auto text = read_ui_prefs_file(file);
    if (!text)
        return fail(
            fmt::format("could not read {} ({}) \u2014 left as it is", display_path(file), text.error().display()));
    if (*text && !read_ui_prefs_text(**text)) {
        auto kept = file;
        kept += ".damaged";
        fs::remove(kept, ec);  // the latest damaged copy is the one worth keeping
        // A copy of the bytes, never a second name: a link there would only name the same file.
        if (auto k = write_file_atomic(kept, **text); !k)
            return fail(
                fmt::format("could not keep the damaged {} aside: {}", display_path(file), k.error().display()));
    }
    if (auto s = write_file_atomic(file, ui_prefs_file_text(prefs), WriteOptions{.owner_only = false}); !s)
        return fail(s.error().display());
    return load_ui_prefs(file);
}

namespace {

// The Exec value that starts `exe` minimised: the path quoted with the characters the
// desktop entry format reserves inside quotes escaped, then every backslash doubled as the
// format's string escaping asks, so a path holding quotes, "$" or backslashes still names it.
std::string exec_line(const fs::path& exe) {
    std::string quoted;
    for (char c : exe.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::string line;
    for (char c : fmt::format("\"{}\" --minimised", quoted)) {
        if (c == '\n' || c == '\r') {
            line += c == '\n' ? "\\n" : "\\r";  // a line break would start a key of its own
            continue;
        }
        if (c == '\\') line += '\\';
        line += c;
    }
    return line;
}

}  // namespace

// The autostart entry stands in for the Run value: its Exec line is "registered"; an entry
// marked Hidden=true or X-GNOME-Autostart-enabled=false is switched off, like a StartupApproved
// value that disables it.
AutostartStatus read_autostart_status(const fs::path& entry, const std::optional<fs::path>& exe) {
    AutostartStatus st;
    if (exe) st.current = exec_line(*exe);
    // An entry that cannot be read (too large, not a file) counts as none, as an unreadable Run
    // value does: off, and the first-run default may write ours in its place.
    auto text = read_file(entry, named_file(kMaxAutostartEntryBytes));
    if (!text) return st;
    bool off = false;
    std::size_t pos = 0;
    while (pos < text->size()) {
        auto end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string_view line(text->data() + pos, end - pos);
        if (line.starts_with("Exec=")) st.registered = std::string(line.substr(5));
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") off = true;
        pos = end + 1;
    }
    st.enabled = !st.registered.empty() && !off;
    return st;
}

Result<AutostartStatus> apply_autostart(const fs::path& entry, const std::optional<fs::path>& exe, bool enabled) {
    std::error_code ec;
    if (enabled) {
        if (!exe) return fail("could not determine this executable's path");
        fs::create_directories(entry.parent_path(), ec);
        std::string text = fmt::format(
            "[Desktop Entry]\nType=Application\nName=Zorvik\nComment=Voice input for developers\nExec={}\n"
            "X-GNOME-Autostart-enabled=true\n",
            exec_line(*exe));
        if (auto s = write_file_atomic(entry, text); !s)
            return fail(fmt::format("could not write {}: {}", entry.string(), s.error().display()));
    } else {
        fs::remove(entry, ec);
        if (ec) return fail(fmt::format("could not remove {}: {}", entry.string(), ec.message()));
    }
    return read_autostart_status(entry, exe);
}

// Once per user: start at login is switched on, unless an entry is there already (then it
// is left as it is, even when it starts another copy) or the user has switched it off since.
void apply_first_run_autostart(const SurfacePaths& paths, const std::optional<fs::path>& exe) {
    std::error_code ec;
    if (paths.first_run.empty()) return;
    const bool done = fs::exists(paths.first_run, ec);
    const bool registered = !read_autostart_status(paths.autostart, exe).registered.empty();
    if (done) return;
    if (!registered)
        if (auto r = apply_autostart(paths.autostart, exe, true); !r)
            std::cerr << "autostart: could not apply the first-run default (" << r.error().message() << ")\n";
    // A data folder that cannot be used was told at start; the flag waits for a usable one.
    if (make_private_dir(paths.first_run.parent_path())) (void)write_file_atomic(paths.first_run, "1\n");
}

std::vector<std::string> prepare_private_folders(const SurfacePaths& paths, const fs::path& runtime) {
    std::vector<std::string> out;
    const std::pair<const char*, fs::path> folders[] = {{"data folder", paths.ui_prefs.parent_path()},
                                                        {"runtime folder", runtime}};
    for (const auto& [what, dir] : folders) {
        if (dir.empty()) continue;
        if (auto s = make_private_dir(dir); !s)
            out.push_back(fmt::format("the {} {} is left alone ({}): nothing is kept there", what, display_path(dir),
                                      s.error().display()));
    }
    return out;
}

}  // namespace zorvik::shell
