#include "update/package.h"

#include <array>
#include <optional>
#include <set>
#include <string_view>

namespace zorvik::shell::update {
namespace {

constexpr std::size_t kBlock = 512;
// Far more than the program's few files; a longer list is not a package of ours.
constexpr std::size_t kMaxEntries = 4096;

using Block = std::array<char, kBlock>;

std::string_view field(const Block& b, std::size_t at, std::size_t len) {
    std::string_view f(b.data() + at, len);
    auto nul = f.find('\0');
    return nul == std::string_view::npos ? f : f.substr(0, nul);
}

// An octal number field: optional spaces, digits, then NUL or space padding.
std::optional<std::uint64_t> octal(const Block& b, std::size_t at, std::size_t len) {
    std::string_view f(b.data() + at, len);
    std::size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '7'; ++i, ++digits) {
        if (v > (UINT64_MAX >> 3)) return std::nullopt;
        v = v * 8 + static_cast<std::uint64_t>(f[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (; i < f.size(); ++i)
        if (f[i] != ' ' && f[i] != '\0') return std::nullopt;
    return v;
}

bool checksum_ok(const Block& b) {
    auto stated = octal(b, 148, 8);
    if (!stated) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(b[i]);
    return sum == *stated;
}

bool all_zero(const Block& b) {
    for (char c : b)
        if (c != 0) return false;
    return true;
}

// The name made safe to join under the install folder, or an error naming it.
Result<std::string> clean_name(std::string_view name, bool directory) {
    auto refuse = [&](std::string_view why) { return failf("the package holds {} ({})", why, name); };
    std::string_view n = name;
    while (n.starts_with("./")) n.remove_prefix(2);
    if (directory)
        while (n.ends_with('/')) n.remove_suffix(1);
    if (n.empty() || n == ".") return refuse("an empty name");
    if (n.front() == '/') return refuse("an absolute name");
    if (n.find('\\') != std::string_view::npos || n.find(':') != std::string_view::npos)
        return refuse("a name with a backslash or a colon");
    std::string out;
    while (!n.empty()) {
        auto slash = n.find('/');
        auto step = n.substr(0, slash);
        if (step.empty() || step == ".") return refuse("an empty or \".\" step");
        if (step == "..") return refuse("a \"..\" step");
        if (!out.empty()) out += '/';
        out += step;
        if (slash == std::string_view::npos) break;
        n.remove_prefix(slash + 1);
        if (n.empty()) return refuse("a name ending in \"/\"");
    }
    return out;
}

}  // namespace

Result<std::vector<PackageEntry>> read_package_index(std::istream& in) {
    std::vector<PackageEntry> out;
    std::set<std::string> seen;
    std::uint64_t pos = 0;
    auto cut = [] { return fail("the package is cut short"); };
    Block b;
    while (true) {
        if (!in.read(b.data(), kBlock)) return cut();
        pos += kBlock;
        if (all_zero(b)) {
            // The end marker is two zero blocks.
            if (!in.read(b.data(), kBlock) || !all_zero(b)) return cut();
            break;
        }
        if (field(b, 257, 6) != "ustar") return fail("the package is not a ustar archive");
        if (!checksum_ok(b)) return fail("the package is damaged (a header's checksum is wrong)");
        const char type = b[156];
        std::string name(field(b, 0, 100));
        if (auto prefix = field(b, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
        auto size = octal(b, 124, 12);
        if (!size) return failf("the package's entry {} has an unreadable size", name);
        const bool file = type == '0' || type == '\0';
        const bool dir = type == '5';
        if (!file && !dir) return failf("the package holds {}, which is neither a file nor a folder", name);
        auto clean = clean_name(name, dir);
        if (!clean) return std::unexpected(clean.error());
        if (!seen.insert(*clean).second) return failf("the package names {} twice", *clean);
        if (out.size() >= kMaxEntries) return fail("the package holds too many entries");
        auto mode = octal(b, 100, 8);
        PackageEntry e;
        e.path = *clean;
        e.directory = dir;
        e.executable = mode && (*mode & 0111) != 0;
        e.offset = pos;
        e.size = dir ? 0 : *size;
        out.push_back(std::move(e));
        if (dir) continue;
        const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
        if (padded < *size) return cut();
        in.seekg(static_cast<std::streamoff>(padded), std::ios::cur);
        if (!in) return cut();
        pos += padded;
        // Seeking past the end succeeds; the next read tells.
    }
    // A file entry under a name that another entry uses as a folder cannot be laid out.
    for (const auto& f : out) {
        if (f.directory) continue;
        const std::string under = f.path + "/";
        if (auto it = seen.lower_bound(under); it != seen.end() && it->starts_with(under))
            return failf("the package holds {} both as a file and as a folder", f.path);
    }
    if (out.empty()) return fail("the package is empty");
    return out;
}

}  // namespace zorvik::shell::update
