#include "zorvik/common/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zorvik {
namespace fs = std::filesystem;

std::string display_path(const fs::path& path) { return path.string(); }

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return fail("read error");
    return std::move(ss).str();
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, WriteOptions opts) {
    fs::path tmp = path;
    tmp += ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return fail(std::strerror(errno));
    std::error_code ec;
    if (opts.owner_only)
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    const int saved = errno;
    std::fclose(f);
    if (!ok) {
        fs::remove(tmp, ec);
        return fail(std::strerror(saved));
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail(ec.message());
    }
    return {};
}

}  // namespace zorvik
