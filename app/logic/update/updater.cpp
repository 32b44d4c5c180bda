#include "update/updater.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <istream>

#include "update/install.h"
#include "update/package.h"
#include "update/signature.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/http.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/platform/env.h"

namespace fs = std::filesystem;

namespace zorvik::shell::update {
namespace {

// Progress is told at most this often; the chunk lengths in between are added up.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// The "version:X" token of the signed comment.
std::optional<std::string> signed_version(std::string_view comment) {
    while (!comment.empty()) {
        auto end = comment.find_first_of(" \t");
        auto token = comment.substr(0, end);
        if (token.starts_with("version:")) return std::string(token.substr(8));
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> content_length(const HttpResponse& head) {
    const std::string text = head.header("content-length");
    if (text.empty() || !head.header("content-encoding").empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return n;
}

std::string size_text(std::uint64_t bytes) { return fmt::format("{} MiB", bytes >> 20); }

}  // namespace

std::string_view build_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

UpdateSettings update_settings(std::string_view declared_endpoint, std::string_view declared_key,
                               std::string_view version, fs::path install_dir, std::string program_name,
                               const fs::path& data_dir) {
    UpdateSettings s;
    s.endpoint = platform::env_text("ZORVIK_UPDATE_ENDPOINT").value_or(std::string(declared_endpoint));
    s.public_key = platform::env_text("ZORVIK_UPDATE_PUBKEY").value_or(std::string(declared_key));
    s.current_version = std::string(version);
    s.platform = std::string(build_platform());
    s.install_dir = std::move(install_dir);
    s.program_name = std::move(program_name);
    s.download_dir = data_dir / "updates";
    return s;
}

std::string update_json(const FoundUpdate& u) {
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .member("version", u.version)
        .member("currentVersion", u.current_version)
        .member("body", u.body)
        .member("date", u.date)
        .end_object();
    return out;
}

std::string download_event_json(const DownloadEvent& e) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    switch (e.kind) {
        case DownloadEvent::Kind::Started:
            w.member("event", "Started").key("data").begin_object().member("contentLength", e.length).end_object();
            break;
        case DownloadEvent::Kind::Progress:
            w.member("event", "Progress").key("data").begin_object().member("chunkLength", e.length.value_or(0));
            w.end_object();
            break;
        case DownloadEvent::Kind::Finished: w.member("event", "Finished"); break;
    }
    w.end_object();
    return out;
}

Status Updater::configured() const {
    if (s_.endpoint.empty() || s_.public_key.empty())
        return fail("this build carries no release address or signing key, so it cannot update itself");
    if (auto k = read_public_key(s_.public_key); !k)
        return std::unexpected(k.error().context("this build's signing key is unusable"));
    return check_update_address(s_.endpoint);
}

Result<std::optional<FoundUpdate>> Updater::check() {
    if (auto c = configured(); !c) return std::unexpected(c.error());
    auto current = parse_version(s_.current_version);
    if (!current) return std::unexpected(current.error());
    HttpRequest req;
    req.url = s_.endpoint;
    req.headers.push_back({"accept", "application/json"});
    req.connect_timeout_ms = s_.connect_timeout_ms;
    req.timeout_ms = s_.check_timeout_ms;
    req.max_body_bytes = s_.max_document_bytes;
    auto r = http_request(req);
    if (!r) return std::unexpected(r.error().context("the release service could not be reached"));
    if (r->status == 204) {
        std::lock_guard lock(mu_);
        found_.reset();
        return std::nullopt;
    }
    if (r->status != 200) return failf("the release service answered with status {}", r->status);
    if (r->body_over_cap) return fail("the release service's answer is too long");
    auto release = read_release(r->body, s_.platform);
    if (!release) return std::unexpected(release.error());
    auto offered = parse_version(release->version);
    std::lock_guard lock(mu_);
    if (compare_versions(*offered, *current) <= 0) {
        found_.reset();
        return std::nullopt;
    }
    found_ = *release;
    return FoundUpdate{release->version, s_.current_version, release->notes, release->date};
}

Result<fs::path> Updater::fetch(const Release& r, const std::function<void(const DownloadEvent&)>& report) {
    if (auto s = make_private_dir(s_.download_dir); !s)
        return std::unexpected(s.error().context(fmt::format("could not make {}", display_path(s_.download_dir))));
    if (Status own = check_private_dir(s_.download_dir); !own)
        return std::unexpected(own.error().context(fmt::format("could not use {}", display_path(s_.download_dir))));
    const fs::path part = s_.download_dir / fmt::format("zorvik-{}-{}.tar.part", r.version, s_.platform);
    // A leftover (or a planted link) goes; the download is a new file of its own.
    remove_quietly(part);
    auto opened = create_exclusive_file(part);
    if (!opened) return std::unexpected(opened.error().context(fmt::format("could not write {}", display_path(part))));
    File file = std::move(*opened);
    bool write_failed = false;

    HttpRequest req;
    req.url = r.url;
    req.headers.push_back({"accept-encoding", "identity"});
    req.connect_timeout_ms = s_.connect_timeout_ms;
    req.timeout_ms = 0;
    req.low_speed_bytes = s_.low_speed_bytes;
    req.low_speed_seconds = s_.low_speed_seconds;
    req.follow_redirects = true;  // release hosts hand files out from a store elsewhere; the signature holds

    std::optional<Error> failure;
    std::optional<std::uint64_t> stated;
    std::uint64_t total = 0, unreported = 0;
    auto last = std::chrono::steady_clock::now();
    const HttpHead on_head = [&](const HttpResponse& head) {
        if (head.status != 200) {
            failure =
                Error(fmt::format("the package could not be fetched: the server answered with status {}", head.status));
            return false;
        }
        stated = content_length(head);
        if (stated && *stated > s_.max_package_bytes) {
            failure = Error(fmt::format("the package is larger than {}", size_text(s_.max_package_bytes)));
            return false;
        }
        report({DownloadEvent::Kind::Started, stated});
        return true;
    };
    const HttpSink on_body = [&](std::string_view chunk) {
        total += chunk.size();
        if (total > s_.max_package_bytes || (stated && total > *stated)) {
            failure = Error(stated && total > *stated
                                ? fmt::format("the server sent more than the {} bytes it announced", *stated)
                                : fmt::format("the package is larger than {}", size_text(s_.max_package_bytes)));
            return false;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
            write_failed = true;
            failure = Error(fmt::format("could not write {}", display_path(part)));
            return false;
        }
        unreported += chunk.size();
        if (auto now = std::chrono::steady_clock::now(); now - last >= kProgressEvery) {
            report({DownloadEvent::Kind::Progress, unreported});
            unreported = 0;
            last = now;
        }
        return true;
    };
    auto got = http_stream(req, on_body, {}, on_head);
    write_failed = std::fclose(file.release()) != 0 || write_failed;
    auto gone = [&](Error e) -> Result<fs::path> {
        remove_quietly(part);
        return std::unexpected(std::move(e));
    };
    if (failure) return gone(*failure);
    if (!got) {
        if (got.error().message().starts_with("transfer closed with"))
            return gone(Error(fmt::format("the download was cut short after {} bytes", total)));
        return gone(got.error().context("the download failed"));
    }
    if (write_failed) return gone(Error(fmt::format("could not write {}", display_path(part))));
    if (stated && total != *stated)
        return gone(Error(fmt::format("the download was cut short after {} of {} bytes", total, *stated)));
    if (unreported > 0) report({DownloadEvent::Kind::Progress, unreported});
    return part;
}

Status Updater::verify(const Release& r, const fs::path& package) {
    auto key = read_public_key(s_.public_key);
    if (!key) return std::unexpected(key.error());
    auto sig = read_signature(r.signature);
    if (!sig) return std::unexpected(sig.error().context("the package's signature is unreadable"));
    Blake2b512 hash;
    auto opened = open_input_stream(package, ReadOptions{.own_only = true});
    if (!opened) return failf("could not read {} ({})", display_path(package), opened.error().display());
    std::istream& in = **opened;
    std::vector<char> buf(64 * 1024);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        hash.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (!in.eof()) return failf("could not read {}", display_path(package));
    if (auto v = verify_signature(*key, *sig, hash.finish()); !v) return v;
    // The signed comment binds the package to its version, so an old signed package cannot be
    // passed off as a new one.
    auto named = signed_version(sig->trusted_comment);
    if (!named) return fail("the package's signed comment names no version");
    auto signed_v = parse_version(*named);
    if (!signed_v) return std::unexpected(signed_v.error().context("the package's signed comment is unusable"));
    if (compare_versions(*signed_v, *parse_version(s_.current_version)) <= 0)
        return failf("the package is version {}, not newer than this one ({}): a downgrade is refused", *named,
                     s_.current_version);
    if (*named != r.version)
        return failf("the package is signed as version {}, but the release service offered {}", *named, r.version);
    return {};
}

Status Updater::exclusively(const std::function<Status()>& work) {
    if (auto c = configured(); !c) return c;
    {
        std::lock_guard lock(mu_);
        if (busy_) return fail("an update is already being downloaded or installed");
        busy_ = true;
    }
    struct Done {
        Updater* u;
        ~Done() {
            std::lock_guard lock(u->mu_);
            u->busy_ = false;
        }
    } done{this};
    return work();
}

Status Updater::download(const std::function<void(const DownloadEvent&)>& report) {
    return exclusively([&] { return download_verified(report); });
}

Status Updater::install() {
    return exclusively([&] { return install_downloaded(); });
}

Status Updater::download_verified(const std::function<void(const DownloadEvent&)>& report) {
    Release r;
    {
        std::lock_guard lock(mu_);
        if (!found_) return fail("there is no update to install: check for updates first");
        r = *found_;
    }

    auto part = fetch(r, report);
    if (!part) return std::unexpected(part.error());
    if (auto v = verify(r, *part); !v) {
        remove_quietly(*part);
        return v;
    }
    std::vector<PackageEntry> entries;
    {
        auto opened = open_input_stream(*part, ReadOptions{.own_only = true});
        if (!opened) {
            remove_quietly(*part);
            return failf("could not read {} ({})", display_path(*part), opened.error().display());
        }
        auto index = read_package_index(**opened);
        if (!index) {
            remove_quietly(*part);
            return std::unexpected(index.error());
        }
        entries = std::move(*index);
    }
    bool has_program = false;
    for (const auto& e : entries) has_program = has_program || (!e.directory && e.path == s_.program_name);
    if (!has_program) {
        remove_quietly(*part);
        return failf("the package holds no {}", s_.program_name);
    }
    // Verified: kept under its own name until it is in place.
    const fs::path kept = fs::path(*part).replace_extension();
    std::error_code ec;
    fs::rename(*part, kept, ec);
    if (ec) {
        remove_quietly(*part);
        return failf("could not keep the package at {}: {}", display_path(kept), ec.message());
    }
    {
        std::lock_guard lock(mu_);
        downloaded_ = Downloaded{kept, std::move(entries)};
    }
    report({DownloadEvent::Kind::Finished, std::nullopt});
    return {};
}

Status Updater::install_downloaded() {
    Downloaded d;
    {
        std::lock_guard lock(mu_);
        if (!downloaded_) return fail("there is no downloaded update to install: download it first");
        d = *downloaded_;
    }
    auto keep_note = [&](const Error& e) {
        return fail(fmt::format("{}; the verified package is kept at {}", e.display(), display_path(d.package)));
    };
    if (auto w = check_install_dir(s_.install_dir); !w) return keep_note(w.error());
    if (auto i = install_package(d.package, d.entries, s_.install_dir); !i) return keep_note(i.error());
    remove_quietly(d.package);
    std::lock_guard lock(mu_);
    found_.reset();
    downloaded_.reset();
    return {};
}

Status Updater::download_and_install(const std::function<void(const DownloadEvent&)>& report) {
    return exclusively([&]() -> Status {
        if (auto d = download_verified(report); !d) return d;
        return install_downloaded();
    });
}

}  // namespace zorvik::shell::update
