#include "zorvik/common/fs.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace zorvik {
namespace fs = std::filesystem;

bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

std::string display_path(const fs::path& path) { return path.string(); }

Status refuse_nul_in_path(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return fail("the path holds a NUL character");
    return {};
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A folder its owner closed is named as the cause, rather than the file that cannot be reached
// through it.
std::string no_access_to_folder(const fs::path& dir, int err) {
    return fmt::format("no access to its folder {}: {}", display_path(dir), std::strerror(err));
}

// The folder that holds the file is this user's: nobody else can swap the file under a name this
// user trusts. With `follow`, the folder of the file a link at `path` reaches; without, the
// folder of the name itself (a link there is the opener's to refuse, as it opens without
// following).
Status check_own_folder_of(const fs::path& path, bool follow = true) {
    std::error_code ec;
    const fs::path dir = follow ? folder_of(fs::weakly_canonical(path, ec)) : fs::weakly_canonical(folder_of(path), ec);
    if (ec == std::errc::permission_denied) return fail(no_access_to_folder(folder_of(path), EACCES));
    if (ec) return fail(ec.message());
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (st.st_uid != ::geteuid()) return fail("its folder belongs to another user");
    return {};
}

// Why opening `path` (a name in a folder this user owns) failed, in the opener's words.
std::string open_failure(const fs::path& path, int err, bool no_follow) {
    if (err == ELOOP && no_follow) return "it is a link";
    if (err == ENXIO) return "not a regular file";
    if (err == EACCES) {
        // The file's own mode, or the folder's: the folder is named when it is the one closed.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == EACCES) return no_access_to_folder(folder_of(path), EACCES);
        if (::faccessat(AT_FDCWD, folder_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return no_access_to_folder(folder_of(path), EACCES);
    }
    return std::strerror(err);
}

// What is at a name a new file may not take.
std::string taken_name(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "it is a link" : "something is already there";
}

Status check_opened(int fd, const ReadOptions& opts) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    if (opts.own_only && st.st_uid != ::geteuid()) return fail("it belongs to another user");
    if (static_cast<std::uintmax_t>(st.st_size) > opts.max_bytes)
        return fail(fmt::format("it is {} bytes, over the limit of {}", st.st_size, opts.max_bytes));
    return {};
}

// Opened for reading without waiting on a FIFO's writer or a device, then checked.
Result<int> open_for_read(const fs::path& path, const ReadOptions& opts) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (opts.follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return fail(errno == ELOOP && !opts.follow_links ? "it is a link" : std::strerror(errno));
    Status ok = check_opened(fd, opts);
    if (ok && opts.own_only) ok = check_own_folder_of(path, opts.follow_links);
    if (!ok) {
        ::close(fd);
        return std::unexpected(ok.error());
    }
    return fd;
}

}  // namespace

Result<std::string> read_file(const fs::path& path, ReadOptions opts) {
    auto opened = open_for_read(path, opts);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        // A file that grows while it is read is still held to the bound.
        if (out.size() + static_cast<std::size_t>(n) > opts.max_bytes)
            return fail(fmt::format("it is over the limit of {} bytes", opts.max_bytes));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Result<File> open_regular_file(const fs::path& path, const char* mode, ReadOptions opts) {
    const std::string_view m(mode);
    int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (m == "rb")
        flags |= O_RDONLY;
    else if (m == "r+b")
        flags |= O_RDWR;
    else if (m == "ab")
        flags |= O_WRONLY | O_APPEND | O_CREAT;
    else if (m == "a+b")
        flags |= O_RDWR | O_APPEND | O_CREAT;
    else
        return fail(fmt::format("unsupported open mode {}", m));
    if (m != "rb") opts.own_only = true;
    if (!opts.follow_links) flags |= O_NOFOLLOW;
    const int raw = ::open(path.c_str(), flags, 0600);
    if (raw < 0) return fail(open_failure(path, errno, !opts.follow_links));
    Fd fd(raw);
    if (Status ok = check_opened(fd.fd, opts); !ok) return std::unexpected(ok.error());
    if (opts.own_only)
        if (Status ok = check_own_folder_of(path, opts.follow_links); !ok) return std::unexpected(ok.error());
    // Checked: reads and writes may wait from here on, as on any regular file.
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    File f(::fdopen(fd.fd, mode));
    if (!f) return fail(std::strerror(errno));
    fd.fd = -1;
    return f;
}

namespace {

// An input stream that owns its descriptor.
class FdInputStream : public std::istream {
public:
    explicit FdInputStream(int fd) : std::istream(nullptr), buf_(fd, std::ios::in | std::ios::binary) { rdbuf(&buf_); }

private:
    __gnu_cxx::stdio_filebuf<char> buf_;
};

}  // namespace

Result<std::unique_ptr<std::istream>> open_input_stream(const fs::path& path, ReadOptions opts) {
    auto opened = open_for_read(path, opts);
    if (!opened) return std::unexpected(opened.error());
    // Checked: reads may wait from here on, as on any regular file.
    ::fcntl(*opened, F_SETFL, ::fcntl(*opened, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<FdInputStream>(*opened);
}

Status check_readable_file(const fs::path& path, ReadOptions opts) {
    auto opened = open_for_read(path, opts);
    if (!opened) return std::unexpected(opened.error());
    ::close(*opened);
    return {};
}

Status check_replaceable_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        if (errno == EACCES) return fail(no_access_to_folder(folder_of(path), EACCES));
        return fail(std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT ? "it is a link to nothing" : std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (st.st_uid != ::geteuid()) return fail("it belongs to another user");
    return {};
}

Result<File> create_exclusive_file(const fs::path& path) {
    if (Status ok = check_own_folder_of(path, false); !ok) return std::unexpected(ok.error());
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (raw < 0 && errno == EEXIST) return fail(taken_name(path));
    if (raw < 0) return fail(open_failure(path, errno, true));
    File f(::fdopen(raw, "wb"));
    if (!f) {
        const int e = errno;
        ::close(raw);
        return fail(std::strerror(e));
    }
    return f;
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

// A rename or a new name is on disk once its folder is.
void sync_folder(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// An unpredictable sibling of `path` (its name in `tmp`), created exclusively, 0600: a planted
// file or link under a fixed name is never written through.
Result<int> create_temp_sibling(const fs::path& path, fs::path& tmp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        tmp = path.parent_path() / (temp_prefix(path) + random_suffix());
        const int raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (raw >= 0) return raw;
        if (errno != EEXIST) return fail(open_failure(tmp, errno, true));
    }
    return fail("could not create a temporary file beside it");
}

}  // namespace

Status write_file_atomic(const fs::path& requested, std::string_view bytes, WriteOptions opts) {
    std::error_code ec;
    if (!opts.follow_links && fs::is_symlink(fs::symlink_status(requested, ec))) return fail("it is a link");
    if (Status ok = check_replaceable_file(requested); !ok) return ok;
    // A link is saved through to the file it names: dotfile managers keep the real file elsewhere
    // and rely on the link staying a link.
    fs::path path = requested;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        path = fs::canonical(requested, ec);
        if (ec) return fail(fmt::format("could not follow the link {}", display_path(requested)));
    }
    if (Status ok = check_own_folder_of(path); !ok) return ok;
    fs::path tmp;
    auto created = create_temp_sibling(path, tmp);
    if (!created) return std::unexpected(created.error());
    Fd fd(*created);
    // The new file keeps the old one's permissions; user data starts readable by its owner only.
    struct stat old {};
    if (!opts.owner_only && ::stat(path.c_str(), &old) == 0) ::fchmod(fd.fd, old.st_mode & 07777);
    const auto give_up = [&](int err) -> Status {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(std::strerror(err));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return give_up(errno);
        done += static_cast<std::size_t>(n);
    }
    // On disk before it takes the old file's place: a crash leaves the old file or the new one.
    if (::fsync(fd.fd) != 0) return give_up(errno);
    const int closed = ::close(std::exchange(fd.fd, -1));
    if (closed != 0) return give_up(errno);
    fs::rename(tmp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        return fail(why);
    }
    sync_folder(path.parent_path());
    return {};
}

Status finish_new_file(File file, const fs::path& path, std::string_view bytes) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    ok = std::fflush(file.get()) == 0 && ok;
    ok = ok && ::fsync(::fileno(file.get())) == 0;
    const int saved = errno;
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail(std::strerror(saved != 0 ? saved : EIO));
    }
    sync_folder(path.parent_path());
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

void remove_leftover_temps_in(const fs::path& dir, const std::function<bool(std::string_view)>& is_target) {
    std::vector<fs::path> targets;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t cut = name.rfind(".tmp-");
        if (cut == std::string::npos || !is_target(std::string_view(name).substr(0, cut))) continue;
        const fs::path target = dir / name.substr(0, cut);
        if (std::ranges::find(targets, target) == targets.end()) targets.push_back(target);
    }
    for (const fs::path& target : targets) remove_leftover_temps(target);
}

Result<PendingFile> PendingFile::create(const fs::path& path) {
    if (Status ok = check_own_folder_of(path, false); !ok) return std::unexpected(ok.error());
    // Judged first, so a name already taken is refused before anything is written.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return fail(taken_name(path));
    fs::path tmp;
    auto created = create_temp_sibling(path, tmp);
    if (!created) return std::unexpected(created.error());
    File f(::fdopen(*created, "wb"));
    if (!f) {
        const int e = errno;
        ::close(*created);
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(std::strerror(e));
    }
    return PendingFile(std::move(f), path, std::move(tmp));
}

PendingFile::PendingFile(PendingFile&& o) noexcept
    : file_(std::move(o.file_)), target_(std::move(o.target_)), temp_(std::exchange(o.temp_, {})) {}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
    file_.reset();
    if (temp_.empty()) return;
    std::error_code ignored;
    fs::remove(std::exchange(temp_, {}), ignored);
}

Status PendingFile::publish() {
    if (!file_ || temp_.empty()) return fail("it was already given up");
    bool ok = std::fflush(file_.get()) == 0;
    ok = ok && ::fsync(::fileno(file_.get())) == 0;
    int saved = errno;
    ok = std::fclose(file_.release()) == 0 && ok;
    if (!ok) {
        discard();
        return fail(std::strerror(saved != 0 ? saved : EIO));
    }
    // Never over a file that took the name meanwhile; where the file system cannot rename that
    // way, a new link to the file does the same.
    int moved = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        moved = ::link(temp_.c_str(), target_.c_str());
        if (moved == 0) {
            std::error_code ignored;
            fs::remove(temp_, ignored);
        }
    }
    if (moved != 0) {
        saved = errno;
        const std::string why = saved == EEXIST ? taken_name(target_) : std::strerror(saved);
        discard();
        return fail(why);
    }
    temp_.clear();
    sync_folder(target_.parent_path());
    return {};
}

Status empty_file(const fs::path& path) {
    // Opened without truncating: nothing changes before the file is judged.
    const int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (raw < 0) return fail(open_failure(path, errno, false));
    Fd fd(raw);
    if (Status ok = check_opened(fd.fd, ReadOptions{.own_only = true}); !ok) return ok;
    if (Status ok = check_own_folder_of(path); !ok) return ok;
    if (::ftruncate(fd.fd, 0) != 0 || ::fsync(fd.fd) != 0) return fail(std::strerror(errno));
    return {};
}

namespace {

// Creates the missing folders of `dir` with `mode`, each only inside a folder of this user's own
// or the system's, never inside another user's (reached through a link, say), where the user
// would then write.
Status make_missing_dirs(const fs::path& dir, mode_t mode) {
    fs::path walked;
    for (const auto& part : dir) {
        walked /= part;
        if (walked == walked.root_path()) continue;
        struct stat here {};
        struct stat up {};
        if (::stat(walked.c_str(), &here) != 0 && errno == ENOENT && ::stat(walked.parent_path().c_str(), &up) == 0 &&
            up.st_uid != ::geteuid() && up.st_uid != 0)
            return fail(fmt::format("{} belongs to another user", display_path(walked.parent_path())));
        if (::mkdir(walked.c_str(), mode) == 0) continue;
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return {};
}

}  // namespace

Status make_private_dir(const fs::path& dir) {
    // Each missing folder is made the owner's alone as it is created; what already stands is
    // checked, never changed, unless it is this user's own folder itself.
    if (Status made = make_missing_dirs(dir, 0700); !made) return made;
    if (Status own = check_own_dir(dir); !own) return own;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    // A link to the user's own folder is followed and left as the user made it.
    if (S_ISLNK(st.st_mode)) return {};
    // Only the others' access goes: a folder the owner made read-only stays so.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 07700) != 0) return fail(std::strerror(errno));
    return {};
}

Status make_named_dir(const fs::path& dir) {
    if (Status made = make_missing_dirs(dir, 0777); !made) return made;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(std::strerror(ENOTDIR));
    return {};
}

Status check_own_folder_for(const fs::path& path) { return check_own_folder_of(path, false); }

Status check_own_dir(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(std::strerror(ENOTDIR));
    if (st.st_uid != ::geteuid()) return fail("it belongs to another user");
    return {};
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

Result<FileLock> lock_file(const fs::path& path, int wait_ms) {
    if (Status ok = check_own_folder_of(path, false); !ok) return std::unexpected(ok.error());
    const int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (raw < 0) return fail(open_failure(path, errno, true));
    Fd fd(raw);
    if (Status ok = check_opened(fd.fd, ReadOptions{.own_only = true}); !ok) return std::unexpected(ok.error());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return fail(std::strerror(errno));
        if (std::chrono::steady_clock::now() >= until) return fail(std::string(kLockHeld));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FileLock(std::exchange(fd.fd, -1));
}

Result<File> open_private_log(const fs::path& path, bool fresh) {
    if (path.has_parent_path())
        if (Status dir = make_private_dir(path.parent_path()); !dir) return std::unexpected(dir.error());
    auto f = open_regular_file(path, "ab", ReadOptions{.follow_links = false});
    if (!f) return f;
    const int fd = ::fileno(f->get());
    if (::fchmod(fd, 0600) != 0 || (fresh && ::ftruncate(fd, 0) != 0)) return fail(std::strerror(errno));
    return f;
}

Result<File> open_private_output(const fs::path& path) {
    if (Status ok = check_own_folder_of(path, false); !ok) return std::unexpected(ok.error());
    const int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (raw < 0) return fail(open_failure(path, errno, true));
    Fd fd(raw);
    // Judged before anything in it changes: another user's file is never emptied.
    if (Status ok = check_opened(fd.fd, ReadOptions{.own_only = true}); !ok) return std::unexpected(ok.error());
    if (::fchmod(fd.fd, 0600) != 0 || ::ftruncate(fd.fd, 0) != 0) return fail(std::strerror(errno));
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    File f(::fdopen(fd.fd, "w+b"));
    if (!f) return fail(std::strerror(errno));
    fd.fd = -1;
    return f;
}

Status check_private_dir(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return fail("it is a link");
    if (!S_ISDIR(st.st_mode)) return fail(std::strerror(ENOTDIR));
    if (st.st_uid != ::geteuid()) return fail("it belongs to another user");
    if ((st.st_mode & 077) != 0) return fail("others can open it");
    return {};
}

}  // namespace zorvik
