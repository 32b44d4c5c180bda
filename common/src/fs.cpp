#include "zorvik/common/fs.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace zorvik {
namespace fs = std::filesystem;

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

std::string display_path(const fs::path& path) { return path.string(); }

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return fail("read error");
    return std::move(ss).str();
}

Status write_file_in_place(const fs::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (f) f.flush();
    if (!f) return fail(std::strerror(errno));
    return {};
}

namespace {

constexpr fs::perms kOwnerFile = fs::perms::owner_read | fs::perms::owner_write;

std::string random_suffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 10; ++i) out += kAlphabet[rd() % (sizeof kAlphabet - 1)];
    return out;
}

std::string temp_prefix(const fs::path& target) { return target.filename().string() + ".tmp-"; }

}  // namespace

Status write_file_atomic(const fs::path& requested, std::string_view bytes, WriteOptions opts) {
    std::error_code ec;
    // A link is saved through to the file it names: dotfile managers keep the real file elsewhere
    // and rely on the link staying a link.
    fs::path path = requested;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        path = fs::weakly_canonical(requested, ec);
        if (ec) return fail(fmt::format("could not follow the link {}", display_path(requested)));
    }
    // An unpredictable sibling, created exclusively: a planted file or link under a fixed name
    // is never written through.
    std::FILE* f = nullptr;
    fs::path tmp;
    for (int attempt = 0; attempt < 16 && f == nullptr; ++attempt) {
        tmp = path.parent_path() / (temp_prefix(path) + random_suffix());
        f = std::fopen(tmp.c_str(), "wbx");
        if (f == nullptr && errno != EEXIST) return fail(std::strerror(errno));
    }
    if (f == nullptr) return fail("could not create a temporary file beside it");
    // The new file keeps the old one's permissions; user data starts readable by its owner only.
    const auto old = fs::status(path, ec);
    const fs::perms perms = opts.owner_only || ec || !fs::exists(old) ? kOwnerFile : old.permissions();
    fs::permissions(tmp, perms, fs::perm_options::replace, ec);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    const int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        fs::remove(tmp, ec);
        return fail(std::strerror(saved));
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        return fail(why);
    }
    return {};
}

void remove_leftover_temps(const fs::path& target) {
    std::error_code ec;
    const fs::path real = fs::is_symlink(fs::symlink_status(target, ec)) ? fs::weakly_canonical(target, ec) : target;
    const std::string prefix = temp_prefix(real);
    fs::path dir = real.parent_path();
    if (dir.empty()) dir = ".";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.starts_with(prefix) && fs::is_regular_file(it->symlink_status(ignored)))
            fs::remove(it->path(), ignored);
    }
}

Status make_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return fail(ec.message());
    return {};
}

Status keep_aside(const fs::path& path, const fs::path& kept) {
    std::error_code ec;
    // A second name for the same bytes: whatever the file holds at this moment is kept, and the
    // save that follows replaces only the first name.
    fs::create_hard_link(path, kept, ec);
    if (ec) {
        fs::copy_file(path, kept, fs::copy_options::none, ec);
        if (ec) return fail(ec.message());
    }
    // What is kept may hold secrets: the owner's alone.
    fs::permissions(kept, kOwnerFile, fs::perm_options::replace, ec);
    return {};
}

}  // namespace zorvik
