#include "update/install.h"

#include <fmt/format.h>

#include <cstdio>
#include <istream>
#include <random>

#include "zorvik/common/fs.h"

namespace fs = std::filesystem;

namespace zorvik::shell::update {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

// A private folder inside `dir` for the new files and the kept old ones.
Result<fs::path> make_staging(const fs::path& dir) {
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path p = dir / fmt::format(".zorvik-update-{:08x}", rd());
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            return p;
        }
        if (ec && ec != std::errc::file_exists) return failf("cannot write to {}: {}", display_path(dir), ec.message());
    }
    return failf("cannot write to {}: no free name for a work folder", display_path(dir));
}

Status copy_out(std::istream& in, const PackageEntry& e, const fs::path& to) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(e.offset));
    auto opened = create_exclusive_file(to);
    if (!opened) return failf("could not write {} ({})", display_path(to), opened.error().display());
    File out = std::move(*opened);
    std::vector<char> buf(kCopyBuffer);
    std::uint64_t left = e.size;
    while (left > 0) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buf.size()));
        if (!in.read(buf.data(), n)) return fail("the package is cut short");
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n))
            return failf("could not write {}", display_path(to));
        left -= static_cast<std::uint64_t>(n);
    }
    const bool flushed = std::fflush(out.get()) == 0;
    if (std::fclose(out.release()) != 0 || !flushed) return failf("could not write {}", display_path(to));
    std::error_code ec;
    const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms base =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(to, e.executable ? base | exec : base, fs::perm_options::replace, ec);
    if (ec) return failf("could not set the permissions of {}: {}", display_path(to), ec.message());
    return {};
}

class Layout {
public:
    explicit Layout(fs::path dir) : dir_(std::move(dir)) {}

    // Each step of `rel`'s folders: a real folder, made when missing.
    Status make_folders(const fs::path& rel) {
        fs::path at = dir_;
        for (const auto& step : rel) {
            at /= step;
            std::error_code ec;
            auto st = fs::symlink_status(at, ec);
            if (st.type() == fs::file_type::directory) continue;
            if (st.type() != fs::file_type::not_found)
                return failf("{} is in the way of the package's folder", display_path(at));
            if (!fs::create_directory(at, ec))
                return failf("could not make {}: {}", display_path(at), ec ? ec.message() : "it appeared meanwhile");
            made_.push_back(at);
        }
        return {};
    }

    Status put(const fs::path& fresh, const fs::path& rel, const fs::path& keep) {
        const fs::path target = dir_ / rel;
        std::error_code ec;
        auto st = fs::symlink_status(target, ec);
        const bool existed = st.type() != fs::file_type::not_found;
        if (st.type() == fs::file_type::directory) return failf("{} is a folder", display_path(target));
        if (existed) {
            fs::create_hard_link(target, keep, ec);
            if (ec) return failf("could not keep {} aside: {}", display_path(target), ec.message());
        }
        fs::rename(fresh, target, ec);
        if (ec) return failf("could not put {} in place: {}", display_path(target), ec.message());
        moved_.push_back({target, existed ? keep : fs::path()});
        return {};
    }

    // Back as it was, last change first; what cannot be put back is named.
    std::string undo() {
        std::string trouble;
        std::error_code ec;
        for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
            if (it->kept.empty())
                fs::remove(it->target, ec);
            else
                fs::rename(it->kept, it->target, ec);
            if (ec) trouble += fmt::format("; {} could not be put back: {}", display_path(it->target), ec.message());
        }
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
        return trouble;
    }

private:
    struct Moved {
        fs::path target, kept;
    };
    fs::path dir_;
    std::vector<fs::path> made_;
    std::vector<Moved> moved_;
};

}  // namespace

Status check_install_dir(const fs::path& dir) {
    auto staging = make_staging(dir);
    if (!staging) return std::unexpected(staging.error());
    std::error_code ec;
    fs::remove(*staging, ec);
    return {};
}

Status install_package(const fs::path& package, const std::vector<PackageEntry>& entries, const fs::path& dir) {
    auto staging = make_staging(dir);
    if (!staging) return std::unexpected(staging.error());
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{*staging};

    auto opened = open_input_stream(package, ReadOptions{.own_only = true});
    if (!opened) return failf("could not read {} ({})", display_path(package), opened.error().display());
    std::istream& in = **opened;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].directory)
            if (auto s = copy_out(in, entries[i], *staging / fmt::format("new-{}", i)); !s) return s;

    Layout layout(dir);
    auto fail_back = [&](const Error& e) -> Status { return fail(e.message() + layout.undo()); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const fs::path rel(entries[i].path);
        const fs::path folders = entries[i].directory ? rel : rel.parent_path();
        if (auto s = layout.make_folders(folders); !s) return fail_back(s.error());
        if (entries[i].directory) continue;
        if (auto s = layout.put(*staging / fmt::format("new-{}", i), rel, *staging / fmt::format("old-{}", i)); !s)
            return fail_back(s.error());
    }
    return {};
}

}  // namespace zorvik::shell::update
