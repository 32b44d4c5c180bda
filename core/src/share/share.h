#pragma once
// The share client: put a note, a screen grab or a recording behind a link, list the
// account's shares, revoke one. Each request runs on a worker thread of its own that hands
// back one reply (a share also reports its upload progress on the way).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cloud/cloud.h"
#include "commands/values.h"
#include "events/outcomes.h"

namespace zorvik::share {

struct ShareAsset {
    std::filesystem::path path;
    std::uint32_t n = 0;
    std::uint64_t size = 0;
};
// What a share sends: its files, and a note's text and reference list.
struct Gathered {
    std::vector<ShareAsset> assets;
    std::optional<std::string> markdown;
    std::optional<std::string> refs_json;  // the refs value's own text
};
// What a share sends, or why there is nothing to send.
using GatherResult = std::variant<Gathered, events::ShareOutcome>;

struct ShareItem {
    cmd::ShareKind kind = cmd::ShareKind::Screengrab;
    std::string path;
    std::optional<std::string> title;
    std::optional<std::uint32_t> expires_in_days;
    cmd::ShareVisibility visibility = cmd::ShareVisibility::Link;
    std::optional<std::string> organization_id;
    std::vector<std::string> recipients;
    // Read ahead, in its turn among the commands on the same files; else read when the share runs.
    std::optional<GatherResult> gathered;
};
struct ListRequest {};
struct RevokeRequest {
    std::string id;
};
using ShareRequest = std::variant<ListRequest, RevokeRequest, ShareItem>;

struct Progress {
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
};
using ShareReply = std::variant<events::ShareOutcome, events::ShareListOutcome, events::RevokeOutcome, Progress>;
// Hands one reply to the engine; false once the engine no longer listens.
using ReplySink = std::function<bool(ShareReply)>;
using ProgressFn = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// ---- records of the service ----
std::optional<events::ShareRecipient> parse_share_recipient(const json::Value& v);
std::optional<events::ShareRecord> parse_share_record(const json::Value& v);
// The elements of an array that read as records; anything else gives none.
std::vector<events::ShareRecord> collect_share_records(const json::Value* array);

// ---- outcomes ----
events::ShareOutcome share_status_outcome(std::uint16_t status, const json::Value& body);
events::ShareOutcome as_partly_uploaded(const std::string& share_id, const events::ShareOutcome& failure);
// "NothingToShare { detail: \"…\" }": the outcome's variant name and its members.
std::string diagnostic_text(const events::ShareOutcome& o);
events::ShareOutcome share_failure(events::ShareOutcome::Outcome o, std::string detail);

// ---- calls ----
events::ShareListOutcome list_shares(const cloud::Agent& agent, std::string_view base, const std::string& token);
events::RevokeOutcome revoke_share(const cloud::Agent& agent, std::string_view base, const std::string& token,
                                   const std::string& id);

// ---- upload and publish ----
inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kGrabLimit = 25 * kMiB;
inline constexpr std::uint64_t kVideoLimit = 500 * kMiB;
inline constexpr std::uint64_t kWholeUpload = 32 * kMiB;

std::string content_type_for(const std::filesystem::path& path);
// "612.3 MB" from 1 MiB up, else "640 KB" (at least 1).
std::string size_text(std::uint64_t bytes);
std::string mb_text(std::uint64_t bytes);
// The part size a start-parts reply allows.
std::uint64_t part_size_from(const json::Value& start_reply);
// The text after a leading "---" … "---" block and the line breaks after it.
std::string strip_front_matter(std::string_view text);

// The files and text `item` would send, judged as the upload will open them; asks no service.
GatherResult gather(const ShareItem& item);

// Everything a share does, from gathering the files (unless `item` holds them) to publishing.
events::ShareOutcome share_item(const cloud::Agent& agent, std::string_view base, const std::string& token,
                                const ShareItem& item, const ProgressFn& progress,
                                const cloud::Agent& uploads = cloud::upload_agent());

// The worker's body: no token gives no_account without a request.
void share_worker(std::string base, std::optional<std::string> token, ShareRequest request, const ReplySink& reply);
// The same on a detached thread; false when no thread could be started.
bool spawn_share_worker(ReplySink reply, std::string base, std::optional<std::string> token, ShareRequest request);

}  // namespace zorvik::share
