#include "gtk/shell/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/private_temp.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace fs = std::filesystem;

fs::path instance_socket_path() {
    if (auto x = platform::env_raw("XDG_RUNTIME_DIR"); x && x->starts_with('/')) return fs::path(*x) / "zorvik-ui.sock";
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / ("zorvik-ui-" + std::to_string(getuid()));
    // Anyone may create this name first: only a folder of ours, closed to others, is used.
    if (Status own = platform::own_private_folder(dir); !own) {
        probe_log(fmt::format("single-instance: {} — starting without it", own.error().display()));
        return {};
    }
    return dir / "sock";
}

namespace {

// A socket there is ours, or nothing is there; anything else is left alone and not used.
bool socket_is_ours_or_absent(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

bool fill_addr(const fs::path& p, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (p.native().size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.c_str(), p.native().size());
    return true;
}

bool send_all(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// A peer of another user is not listened to.
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

void serve(int listener, std::function<void(std::vector<std::string>, std::string)> on_second) {
    platform::set_current_thread_name("single instance");
    for (;;) {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!same_user(c)) {
            ::close(c);
            continue;
        }
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string buf;
        char chunk[4096];
        while (buf.size() < (1u << 20)) {
            ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, static_cast<std::size_t>(n));
            if (buf.find('\n') != std::string::npos) break;
        }
        send_all(c, "ok\n");
        ::close(c);
        auto nl = buf.find('\n');
        if (nl == std::string::npos) continue;
        auto v = json::parse(std::string_view(buf).substr(0, nl));
        if (!v) continue;
        std::vector<std::string> argv;
        std::string cwd;
        if (auto* a = v->find_last("argv"); a && a->as_array())
            for (auto& x : *a->as_array())
                if (x.as_string()) argv.push_back(*x.as_string());
        if (auto* w = v->find_last("cwd"); w && w->as_string()) cwd = *w->as_string();
        on_second(std::move(argv), std::move(cwd));
    }
}

}  // namespace

bool hand_over_or_listen(const std::vector<std::string>& argv, const std::string& cwd,
                         std::function<void(std::vector<std::string>, std::string)> on_second) {
    fs::path path = instance_socket_path();
    sockaddr_un addr;
    if (path.empty() || !fill_addr(path, addr)) return false;
    if (!socket_is_ours_or_absent(path)) {
        probe_log(fmt::format("single-instance: {} is not a socket of this user — starting without it", path.string()));
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // The arguments and working folder go to a listener of this user only.
            if (!same_user(fd)) {
                ::close(fd);
                probe_log(
                    fmt::format("single-instance: {} is served by another user — starting without it", path.string()));
                return false;
            }
            std::string msg;
            JsonWriter w(msg);
            w.begin_object().key("argv").str_list(argv).key("cwd").str(cwd).end_object();
            msg += '\n';
            timeval tv{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            bool ok = send_all(fd, msg);
            char ack[8];
            ok = ok && ::recv(fd, ack, sizeof ack, 0) > 0;
            ::close(fd);
            if (ok) return true;
            continue;
        }
        ::close(fd);
        // Nobody listens: a socket left by a program that ended is removed and taken over.
        ::unlink(path.c_str());
        int l = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        mode_t old = umask(0077);
        int b = ::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        umask(old);
        if (b == 0 && ::listen(l, 8) == 0) {
            auto served = spawn_detached([l, on_second = std::move(on_second)] { serve(l, on_second); });
            if (!served) {
                // Nobody would answer: a second launch must find no socket and start on its own.
                probe_log(fmt::format("single-instance: {}", served.error().message()));
                ::close(l);
                ::unlink(path.c_str());
            }
            return false;
        }
        ::close(l);
    }
    return false;
}

}  // namespace zorvik::shell::gtk
