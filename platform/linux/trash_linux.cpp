// The freedesktop.org trash: files/ holds the moved file, info/ its ".trashinfo" record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <optional>
#include <string>

#include "zorvik/platform/env.h"
#include "zorvik/platform/recycle.h"

namespace zorvik::platform {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

std::optional<struct stat> lstat_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// The device of a path that may not exist yet: that of its nearest existing ancestor.
std::optional<dev_t> device_of(fs::path p) {
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) return st.st_dev;
        if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
        p = p.parent_path();
    }
}

// A folder the trash may use: made with mode 0700 when missing, never through a link.
bool ensure_private_dir(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const auto st = lstat_of(p);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

bool ensure_trash(const fs::path& trash) {
    return ensure_private_dir(trash) && ensure_private_dir(trash / "files") && ensure_private_dir(trash / "info");
}

// The mount point of the file's volume: the highest ancestor on the same device.
fs::path topdir_of(const fs::path& file, dev_t dev) {
    fs::path top = file.parent_path();
    while (top.has_parent_path() && top.parent_path() != top) {
        struct stat st {};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != dev) break;
        top = top.parent_path();
    }
    return top;
}

// Path bytes as a URI path: unreserved and path characters stay, the rest is %XX.
std::string percent_encoded(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
        if (keep && c != '\0')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string local_deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

struct Trash {
    fs::path dir;
    std::optional<fs::path> topdir;  // set for a volume's trash: Path is written relative to it
};

std::optional<Trash> trash_for(const fs::path& file) {
    const auto file_dev = device_of(file.parent_path());
    if (!file_dev) return std::nullopt;
    fs::path data_home;
    if (auto v = env_raw("XDG_DATA_HOME"); v && !v->empty() && fs::path(*v).is_absolute())
        data_home = *v;
    else if (auto home = env_raw("HOME"); home && !home->empty())
        data_home = fs::path(*home) / ".local" / "share";
    if (!data_home.empty() && device_of(data_home) == file_dev) {
        std::error_code ec;
        fs::create_directories(data_home, ec);
        if (ensure_trash(data_home / "Trash")) return Trash{data_home / "Trash", std::nullopt};
        return std::nullopt;
    }
    const fs::path top = topdir_of(file, *file_dev);
    const std::string uid = std::to_string(::getuid());
    // "$topdir/.Trash" is shared only when an administrator made it: a real folder with the sticky bit.
    if (const auto shared = lstat_of(top / ".Trash");
        shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        if (ensure_trash(top / ".Trash" / uid)) return Trash{top / ".Trash" / uid, top};
    }
    if (ensure_trash(top / (".Trash-" + uid))) return Trash{top / (".Trash-" + uid), top};
    return std::nullopt;
}

// Moves without ever replacing what is at `to`.
int move_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link claims the name, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        return e;
    }
    return 0;
}

class FreedesktopTrash : public Recycler {
public:
    Result<bool> recycle(const fs::path& given) override {
        const std::string shown = given.string();
        std::error_code ec;
        const fs::path path = fs::absolute(given, ec).lexically_normal();
        if (ec || !lstat_of(path)) return failf("the shell could not delete {} ({})", shown, errno_text(ENOENT));
        const auto trash = trash_for(path);
        if (!trash) return failf(fmt::runtime(kPermanentDeleteRefusal), shown);

        const std::string original = trash->topdir ? path.lexically_relative(*trash->topdir).string() : path.string();
        const std::string info_text =
            fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", percent_encoded(original), local_deletion_date());
        const std::string base = path.filename().string();
        for (int n = 1; n < 10000; ++n) {
            const std::string name = n == 1 ? base : fmt::format("{}.{}", base, n);
            const fs::path info = trash->dir / "info" / (name + ".trashinfo");
            // The record claims the name first; another process trashing the same name gets EEXIST.
            const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return failf("the shell could not delete {} ({})", shown, errno_text(errno));
            }
            const bool wrote =
                ::write(fd, info_text.data(), info_text.size()) == static_cast<ssize_t>(info_text.size());
            const int write_errno = errno;
            ::close(fd);
            if (!wrote) {
                ::unlink(info.c_str());
                return failf("the shell could not delete {} ({})", shown, errno_text(write_errno));
            }
            const int moved = move_no_replace(path, trash->dir / "files" / name);
            if (moved == 0) return true;
            ::unlink(info.c_str());
            if (moved == EEXIST) continue;  // an orphan in files/ holds the name
            if (moved == EXDEV) return failf(fmt::runtime(kPermanentDeleteRefusal), shown);
            return failf("the shell could not delete {} ({})", shown, errno_text(moved));
        }
        return failf("the shell could not delete {} ({})", shown, "no free name in the trash");
    }
};

}  // namespace

std::shared_ptr<Recycler> system_recycler() { return std::make_shared<FreedesktopTrash>(); }

}  // namespace zorvik::platform
