// The per-user folder for files handed to other programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "zorvik/platform/env.h"
#include "zorvik/platform/private_temp.h"

namespace zorvik::platform {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

}  // namespace

// The folder is ours, a real folder, and closed to others; created when missing.
Status own_private_folder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return failf("could not create {} ({})", dir.string(), errno_text(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return failf("could not inspect {} ({})", dir.string(), errno_text(errno));
    if (!S_ISDIR(st.st_mode)) return failf("{} is not a folder", dir.string());
    if (st.st_uid != ::geteuid()) return failf("{} belongs to another user", dir.string());
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return failf("could not close {} to other users ({})", dir.string(), errno_text(errno));
    return {};
}

namespace {

std::string random_hex() {
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
    return out;
}

}  // namespace

Result<fs::path> private_temp_dir() {
    if (auto runtime = env_text("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute()) {
        struct stat st {};
        // The runtime folder itself must be the user's; otherwise fall back to the temporary one.
        if (::stat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            const fs::path dir = fs::path(*runtime) / "zorvik";
            if (auto ok = own_private_folder(dir); ok) return dir;
        }
    }
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return failf("no temporary folder ({})", ec.message());
    const fs::path dir = tmp / fmt::format("zorvik-{}", ::geteuid());
    if (auto ok = own_private_folder(dir); !ok) return std::unexpected(ok.error());
    return dir;
}

Result<fs::path> create_private_file(const fs::path& dir, std::string_view prefix, std::string_view suffix,
                                     std::string_view bytes) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path path = dir / fmt::format("{}{}{}", prefix, random_hex(), suffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno_text(errno));
        }
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int e = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return fail(errno_text(e));
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            const int e = errno;
            ::unlink(path.c_str());
            return fail(errno_text(e));
        }
        return path;
    }
    return fail("could not find a free file name");
}

}  // namespace zorvik::platform
