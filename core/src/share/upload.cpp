// One share from the files to the link: gather and test, create, upload each file (whole
// or in parts), publish.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <istream>
#include <memory>

#include "share/share.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

namespace zorvik::share {

namespace fs = std::filesystem;
using O = events::ShareOutcome::Outcome;

std::string content_type_for(const fs::path& path) {
    const std::string ext_raw = path.extension().string();
    if (ext_raw.size() < 2 || !is_valid_utf8(ext_raw)) return "application/octet-stream";
    const std::string ext = ascii_lower(std::string_view(ext_raw).substr(1));
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "mp4") return "video/mp4";
    if (ext == "webm") return "video/webm";
    return "application/octet-stream";
}

std::string mb_text(std::uint64_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(kMiB));
}

std::string size_text(std::uint64_t bytes) {
    if (bytes >= kMiB) return mb_text(bytes);
    const auto kb = static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes) / 1024.0));
    return fmt::format("{} KB", std::max<std::uint64_t>(kb, 1));
}

std::uint64_t part_size_from(const json::Value& reply) {
    const auto max = cloud::count_member(reply, "maxPartBytes");
    if (!max) return kWholeUpload;
    std::uint64_t min = cloud::count_member(reply, "minPartBytes").value_or(1);
    if (min == 0) min = 1;
    if (*max < min) return kWholeUpload;
    return std::min(*max, kWholeUpload);
}

std::string strip_front_matter(std::string_view text) {
    auto line_end = [&](std::size_t from) {
        const auto nl = text.find('\n', from);
        return nl == std::string_view::npos ? text.size() : nl;
    };
    auto is_fence = [&](std::size_t from, std::size_t to) {
        std::string_view line = text.substr(from, to - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line == "---";
    };
    std::size_t first_end = line_end(0);
    if (!is_fence(0, first_end) || first_end == text.size()) return std::string(text);
    for (std::size_t from = first_end + 1; from <= text.size();) {
        const std::size_t end = line_end(from);
        if (is_fence(from, end)) {
            std::size_t rest = end;
            while (rest < text.size() && (text[rest] == '\n' || text[rest] == '\r')) ++rest;
            return std::string(text.substr(rest));
        }
        if (end == text.size()) break;
        from = end + 1;
    }
    return std::string(text);
}

namespace {

// A shared note and its reference list are text; far more than any note holds.
constexpr std::uintmax_t kMaxSharedNoteBytes = std::uintmax_t{16} << 20;

std::string could_not_read(const std::string& path, std::string_view why) {
    return fmt::format("{} could not be read ({})", path, why);
}

GatherResult gather_file(const ShareItem& item) {
    std::error_code ec;
    const fs::file_status st = fs::status(item.path, ec);
    if (ec || !fs::exists(st)) {
        const std::string why = ec ? ec.message() : std::generic_category().message(ENOENT);
        return share_failure(O::NothingToShare, could_not_read(item.path, why));
    }
    if (!fs::is_regular_file(st)) return share_failure(O::NothingToShare, fmt::format("{} is not a file", item.path));
    const std::uint64_t size = fs::file_size(item.path, ec);
    if (ec) return share_failure(O::NothingToShare, could_not_read(item.path, ec.message()));
    const bool video = item.kind == cmd::ShareKind::Video;
    const std::uint64_t limit = video ? kVideoLimit : kGrabLimit;
    if (size > limit)
        return share_failure(O::TooLarge, fmt::format("that {} is {} and the limit is {}", video ? "recording" : "grab",
                                                      mb_text(size), mb_text(limit)));
    // Judged as its upload will open it, before the service hears of the share.
    if (Status readable = check_readable_file(item.path, ReadOptions{.own_only = true}); !readable)
        return share_failure(O::NothingToShare, could_not_read(item.path, readable.error().display()));
    return Gathered{{ShareAsset{item.path, 0, size}}, std::nullopt, std::nullopt};
}

GatherResult gather_note(const ShareItem& item) {
    std::error_code ec;
    if (fs::is_directory(item.path, ec))
        return share_failure(O::NothingToShare, could_not_read(item.path, "it is a folder"));
    auto text = read_file(item.path, ReadOptions{.max_bytes = kMaxSharedNoteBytes, .own_only = true});
    if (!text) return share_failure(O::NothingToShare, could_not_read(item.path, text.error().display()));
    if (!is_valid_utf8(*text))
        return share_failure(O::NothingToShare, could_not_read(item.path, "stream did not contain valid UTF-8"));
    Gathered g;
    g.markdown = strip_front_matter(*text);
    const fs::path note(item.path);
    const std::string stem = note.stem().string();
    if (!note.has_extension() || stem.empty() || !is_valid_utf8(stem)) return g;
    const fs::path images = platform::data_dir() / "notes" / "assets" / stem;
    if (!fs::is_directory(images, ec)) return g;
    auto refs_text = read_file(images / "refs.json", ReadOptions{.max_bytes = kMaxSharedNoteBytes, .own_only = true});
    if (!refs_text) return g;
    auto refs = json::parse(*refs_text);
    if (!refs) return g;
    g.refs_json = refs_text->substr(refs->begin, refs->end - refs->begin);
    if (const json::Array* list = refs->as_array()) {
        for (const json::Value& e : *list) {
            const auto n = cloud::count_member(e, "n");
            const auto path = cloud::string_member(e, "path");
            if (!n || !path) continue;
            const fs::file_status st = fs::status(*path, ec);
            if (ec || !fs::is_regular_file(st)) continue;
            const std::uint64_t size = fs::file_size(*path, ec);
            if (ec) continue;
            g.assets.push_back({fs::path(*path), static_cast<std::uint32_t>(*n), size});
        }
    }
    return g;
}

std::string create_body(const ShareItem& item) {
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("kind", cmd::name_of(item.kind));
    if (item.title) w.member("title", *item.title);
    if (item.expires_in_days) w.member("expiresInDays", *item.expires_in_days);
    w.member("visibility", cmd::name_of(item.visibility));
    if (item.visibility == cmd::ShareVisibility::Invited) w.member("recipients", item.recipients);
    if (item.visibility == cmd::ShareVisibility::Team && item.organization_id)
        w.member("organizationId", *item.organization_id);
    w.end_object();
    return out;
}

// Reads `want` bytes at most from the stream into `buf`; an error stops it.
Result<std::size_t> read_some(std::istream& in, char* buf, std::size_t want) {
    if (want == 0 || in.eof()) return std::size_t{0};
    in.read(buf, static_cast<std::streamsize>(want));
    if (in.bad()) return fail(std::generic_category().message(errno != 0 ? errno : EIO));
    return static_cast<std::size_t>(in.gcount());
}

// Why a call to `url` failed: unreachable, or answered other than `expected`; nothing when it
// did what was asked.
std::optional<events::ShareOutcome> failed_reply(const cloud::ServiceResult& reply, const std::string& url,
                                                 std::uint16_t expected) {
    if (!reply) return share_failure(O::Unreachable, cloud::unreachable_detail(url, reply.error()));
    if (reply->status != expected) return share_status_outcome(reply->status, reply->body);
    return std::nullopt;
}

struct Uploader {
    const cloud::Agent& agent;
    std::string_view base;
    const std::string& token;
    const std::string& share_id;
    const ProgressFn& progress;
    std::uint64_t sent = 0;  // finished or passed-over bytes
    std::uint64_t total = 0;

    void report(std::uint64_t current) const {
        if (progress) progress(sent + current, total);
    }

    std::optional<events::ShareOutcome> whole(const ShareAsset& a, std::istream& in) {
        const std::string n = std::to_string(a.n);
        const std::string url = cloud::join_url(base, cloud::route("shares/{}/assets/{}", {share_id, n}));
        cloud::RequestBody body;
        body.kind = cloud::RequestBody::Kind::Bytes;
        body.content_type = content_type_for(a.path);
        auto left = std::make_shared<std::uint64_t>(a.size);
        body.source = [&in, left](char* buf, std::size_t cap) -> Result<std::size_t> {
            auto got = read_some(in, buf, static_cast<std::size_t>(std::min<std::uint64_t>(cap, *left)));
            if (got) *left -= *got;
            return got;
        };
        body.source_size = a.size;
        auto reply = cloud::send_service_request(agent, body, url, token);
        if (auto failed = failed_reply(reply, url, 200)) return failed;
        report(a.size);
        return std::nullopt;
    }

    void abort(const std::string& n, const std::string& upload_id) {
        const std::string url =
            cloud::join_url(base, cloud::route("shares/{}/assets/{}/parts/{}", {share_id, n, upload_id}));
        (void)cloud::send_service_request(agent, cloud::RequestBody::del(), url, token);
    }

    std::optional<events::ShareOutcome> in_parts(const ShareAsset& a, std::istream& in) {
        const std::string n = std::to_string(a.n);
        const std::string type = content_type_for(a.path);
        const std::string start_url = cloud::join_url(base, cloud::route("shares/{}/assets/{}/parts", {share_id, n}));
        std::string start_body;
        JsonWriter(start_body).begin_object().member("contentType", type).member("bytes", a.size).end_object();
        auto started = cloud::send_service_request(agent, cloud::RequestBody::of_json(start_body), start_url, token);
        if (auto failed = failed_reply(started, start_url, 201)) return failed;
        const auto upload_id = cloud::nonempty_string(started->body, "uploadId");
        if (!upload_id) return share_failure(O::Refused, "the service began an upload without naming it");
        const std::uint64_t part_size = part_size_from(started->body);
        std::vector<char> buffer(static_cast<std::size_t>(part_size));
        std::vector<std::pair<std::uint64_t, std::string>> parts;
        std::uint64_t done = 0;
        for (std::uint64_t k = 1;; ++k) {
            std::size_t filled = 0;
            while (filled < buffer.size()) {
                auto got = read_some(in, buffer.data() + filled, buffer.size() - filled);
                if (!got) {
                    abort(n, *upload_id);
                    return share_failure(O::NothingToShare,
                                         fmt::format("the recording could not be read ({})", got.error().display()));
                }
                if (*got == 0) break;
                filled += *got;
            }
            if (filled == 0) break;
            const std::string url = cloud::join_url(
                base, cloud::route("shares/{}/assets/{}/parts/{}/{}", {share_id, n, *upload_id, std::to_string(k)}));
            cloud::RequestBody body;
            body.kind = cloud::RequestBody::Kind::Bytes;
            body.content_type = type;
            body.bytes.assign(buffer.data(), filled);
            auto reply = cloud::send_service_request(agent, body, url, token);
            if (auto failed = failed_reply(reply, url, 200)) {
                abort(n, *upload_id);
                return failed;
            }
            auto etag = cloud::nonempty_string(reply->body, "etag");
            if (!etag) {
                abort(n, *upload_id);
                return share_failure(O::Refused, fmt::format("the service took part {} without acknowledging it", k));
            }
            parts.emplace_back(k, std::move(*etag));
            done += filled;
            report(done);
            if (filled < buffer.size()) break;
        }
        std::string finish;
        JsonWriter w(finish);
        w.begin_object().key("parts").begin_array();
        for (const auto& [k, etag] : parts) w.begin_object().member("partNumber", k).member("etag", etag).end_object();
        w.end_array().end_object();
        const std::string url =
            cloud::join_url(base, cloud::route("shares/{}/assets/{}/parts/{}/complete", {share_id, n, *upload_id}));
        auto reply = cloud::send_service_request(agent, cloud::RequestBody::of_json(finish), url, token);
        if (auto failed = failed_reply(reply, url, 200)) {
            abort(n, *upload_id);
            return failed;
        }
        return std::nullopt;
    }

    // Nothing when the asset is up, else why it is not.
    std::optional<events::ShareOutcome> upload(const ShareAsset& a, std::uint64_t limit) {
        if (a.size > limit)
            return share_failure(O::TooLarge, fmt::format("{} is {} and the limit is {}", a.path.string(),
                                                          size_text(a.size), size_text(limit)));
        auto opened = open_input_stream(a.path, ReadOptions{.max_bytes = limit, .own_only = true});
        if (!opened) return share_failure(O::NothingToShare, could_not_read(a.path.string(), opened.error().display()));
        std::istream& in = **opened;
        return a.size <= kWholeUpload ? whole(a, in) : in_parts(a, in);
    }
};

std::string publish_body(const std::string& share_token, const Gathered& g) {
    std::string out = "{\"token\":";
    json_append_string(out, share_token);
    if (g.markdown) {
        out += ",\"markdown\":";
        json_append_string(out, *g.markdown);
    }
    if (g.refs_json) out += ",\"refs\":" + *g.refs_json;
    return out + "}";
}

}  // namespace

GatherResult gather(const ShareItem& item) {
    return item.kind == cmd::ShareKind::Note ? gather_note(item) : gather_file(item);
}

events::ShareOutcome share_item(const cloud::Agent& agent, std::string_view base, const std::string& token,
                                const ShareItem& item, const ProgressFn& progress, const cloud::Agent& uploads) {
    if (item.kind == cmd::ShareKind::Meeting)
        return share_failure(O::NotDeliverable,
                             fmt::format("sharing a {} is not built — the other people in the room were never asked",
                                         cmd::name_of(item.kind)));
    GatherResult gathered = item.gathered ? *item.gathered : gather(item);
    if (auto* refused = std::get_if<events::ShareOutcome>(&gathered)) return std::move(*refused);
    const Gathered g = std::move(std::get<Gathered>(gathered));

    const std::string create_url = cloud::join_url(base, "shares");
    auto created =
        cloud::send_service_request(agent, cloud::RequestBody::of_json(create_body(item)), create_url, token);
    if (auto failed = failed_reply(created, create_url, 201)) return std::move(*failed);
    const auto share_id = cloud::nonempty_string(created->body, "id");
    const auto share_token = cloud::nonempty_string(created->body, "token");
    if (!share_id || !share_token)
        return share_failure(O::Refused, "the service created a share without an id or a token");
    const std::uint64_t limit = cloud::count_member(created->body, "maxAssetBytes")
                                    .value_or(item.kind == cmd::ShareKind::Video ? kVideoLimit : kGrabLimit);

    Uploader up{uploads, base, token, *share_id, progress};
    for (const ShareAsset& a : g.assets) up.total += a.size;
    up.report(0);
    std::size_t uploaded = 0;
    for (const ShareAsset& a : g.assets) {
        if (auto failure = up.upload(a, limit)) {
            if (item.kind != cmd::ShareKind::Note) return as_partly_uploaded(*share_id, *failure);
        } else {
            ++uploaded;
        }
        up.sent += a.size;
        up.report(0);
    }
    if (item.kind != cmd::ShareKind::Note && uploaded == 0)
        return as_partly_uploaded(*share_id, share_failure(O::Refused, "the file did not upload"));

    const std::string publish_url = cloud::join_url(base, cloud::route("shares/{}/publish", {*share_id}));
    auto published = cloud::send_service_request(agent, cloud::RequestBody::of_json(publish_body(*share_token, g)),
                                                 publish_url, token);
    if (auto failed = failed_reply(published, publish_url, 200)) return as_partly_uploaded(*share_id, *failed);
    auto url = cloud::nonempty_string(published->body, "url");
    if (!url) return as_partly_uploaded(*share_id, share_failure(O::Refused, "the service published without a link"));
    events::ShareOutcome r;
    r.outcome = O::Ready;
    r.id = *share_id;
    r.url = std::move(*url);
    r.expires_at = cloud::string_member(published->body, "expiresAt").value_or("");
    auto low32 = [&](std::string_view key) {
        return static_cast<std::uint32_t>(cloud::count_member(published->body, key).value_or(0));
    };
    r.rewritten = low32("rewritten");
    r.missing = low32("missing");
    r.notified = low32("notified");
    r.visibility = cloud::nonempty_string(published->body, "visibility").value_or("link");
    return r;
}

void share_worker(std::string base, std::optional<std::string> token, ShareRequest request, const ReplySink& reply) {
    if (!cloud::has_token(token)) {
        std::visit(
            [&](auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, ListRequest>) {
                    reply(events::ShareListOutcome{.outcome = events::ShareListOutcome::Outcome::NoAccount});
                } else if constexpr (std::is_same_v<R, RevokeRequest>) {
                    reply(events::RevokeOutcome{.outcome = events::RevokeOutcome::Outcome::NoAccount});
                } else {
                    reply(share_failure(O::NoAccount, {}));
                }
            },
            request);
        return;
    }
    const cloud::Agent agent = cloud::service_agent();
    std::visit(
        [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, ListRequest>) {
                reply(list_shares(agent, base, *token));
            } else if constexpr (std::is_same_v<R, RevokeRequest>) {
                reply(revoke_share(agent, base, *token, r.id));
            } else {
                auto progress = [&](std::uint64_t sent, std::uint64_t total) { reply(Progress{sent, total}); };
                reply(share_item(agent, base, *token, r, progress));
            }
        },
        request);
}

bool spawn_share_worker(ReplySink reply, std::string base, std::optional<std::string> token, ShareRequest request) {
    auto shared = std::make_shared<ShareRequest>(std::move(request));
    return spawn_detached([reply = std::move(reply), base = std::move(base), token = std::move(token), shared] {
               share_worker(base, token, std::move(*shared), reply);
           })
        .has_value();
}

}  // namespace zorvik::share
