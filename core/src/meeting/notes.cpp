#include "meeting/notes.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "config/accessors.h"
#include "meeting/records.h"
#include "meeting/transcript.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/http.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"
#include "zorvik/common/url.h"
#include "zorvik/platform/env.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

std::string_view wire_name(NotesKind kind) {
    return kind == NotesKind::MeetingNotes ? "meeting_notes" : "recording_notes";
}

std::string failure_message(const NotesFailure& f) {
    if (const auto* u = std::get_if<UnknownTask>(&f))
        return fmt::format("the proxy does not know the `{}` summarisation task ({}) — that deployment predates it",
                           wire_name(u->task), u->detail);
    return std::get<Error>(f).display();
}

Result<std::string> check_notes_backend(const config::Config& config) {
    if (auto endpoint = config::remote_cleanup_endpoint(config)) return *endpoint;
    if (!config::local_model(config))
        return fail("no cleanup endpoint configured — set one in Settings → Cleanup to enable meeting notes");
    return fail(
        "meeting notes need a Zorvik endpoint and there is no local backend for them yet, but the model is set to "
        "run on this machine — so nothing was sent. Switch Settings → Cleanup to \"Zorvik runs it\" if you want "
        "notes generated for you.");
}

bool has_notes_backend(const config::Config& config) { return config::cleanup_backend(config) != 0; }

std::string summarize_address(std::string_view endpoint) {
    while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
    if (endpoint.ends_with("/cleanup")) endpoint.remove_suffix(8);
    return std::string(endpoint) + "/summarize";
}

namespace {

constexpr std::size_t kReplyCap = 10 * 1024 * 1024;

std::unexpected<NotesFailure> other(Error e) { return std::unexpected(NotesFailure(std::move(e))); }

const std::string* string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find_last(key);
    return m ? m->as_string() : nullptr;
}

Error over_notes_cap(std::uintmax_t bytes) {
    return Error(fmt::format(
        "the transcript is {} KB, over the {} KB summarisation cap (~3 h of meeting) — notes need a shorter session",
        bytes / 1024, kNotesCapBytes / 1024));
}

}  // namespace

Result<std::string> read_transcript_for_notes(const fs::path& md, std::string unreadable) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(md, ec);
    if (!ec && size > kNotesCapBytes && !fs::is_symlink(fs::symlink_status(md, ec)))
        return std::unexpected(over_notes_cap(size));
    return with_context(read_utf8_file(md, kNotesCapBytes), unreadable);
}

std::expected<NotesReply, NotesFailure> request_notes(const std::string& transcript, const config::Config& config,
                                                      platform::SecretProtector& secrets, NotesKind kind,
                                                      NotesTimeouts timeouts) {
    auto endpoint = check_notes_backend(config);
    if (!endpoint) return other(endpoint.error());
    if (trim(transcript).empty()) return other(Error("the transcript is empty — nothing to summarise"));
    if (transcript.size() > kNotesCapBytes) return other(over_notes_cap(transcript.size()));
    const std::string address = summarize_address(*endpoint);

    HttpRequest req;
    req.method = "POST";
    req.url = with_default_scheme(address);
    req.connect_timeout_ms = static_cast<long>(timeouts.connect.count());
    req.timeout_ms = static_cast<long>(timeouts.total.count());
    {
        JsonWriter w(req.body);
        w.begin_object().member("task", wire_name(kind)).member("transcript", transcript).end_object();
    }
    req.headers.push_back({"content-type", "application/json; charset=utf-8"});
    if (std::optional<std::string> key = platform::env_text("ZORVIK_PROVIDER_KEY")) {
        req.headers.push_back({"x-provider-key", *key});
    } else if (auto token = config::cleanup_token(config, secrets)) {
        req.headers.push_back({"authorization", "Bearer " + token->value});
    }

    std::string body;
    bool too_big = false;
    auto reply = http_stream(req, [&](std::string_view chunk) {
        if (body.size() + chunk.size() > kReplyCap) {
            too_big = true;
            return false;
        }
        body.append(chunk);
        return true;
    });
    if (too_big) return other(Error("the reply is larger than 10 MiB").context("the proxy's reply was not JSON"));
    if (!reply) return other(std::move(reply.error()).context("the notes request failed"));
    auto doc = json::parse(body);
    if (!doc) return other(Error(doc.error().message).context("the proxy's reply was not JSON"));

    const long status = reply->status;
    if (status < 200 || status > 299) {
        const std::string* err = string_member(*doc, "error");
        const std::string code = err ? *err : std::string();
        std::string detail;
        if (const json::Value* d = doc->find_last("detail"))
            detail = d->as_string() ? *d->as_string() : std::string("no detail");
        else
            detail = err ? *err : std::string("no detail");
        if (status == 404)
            return other(Error(fmt::format("{} has no summarize route ({}) — the deployed proxy predates meeting notes",
                                           address, detail)));
        if (status == 400 && kind == NotesKind::RecordingNotes &&
            (code == "unknown_task" ||
             ((code.empty() || code == "bad_request") && detail.find("task") != std::string::npos)))
            return std::unexpected(NotesFailure(UnknownTask{detail, kind}));
        return other(Error(fmt::format("proxy answered {} ({})", status, detail)));
    }
    const std::string* text = string_member(*doc, "text");
    if (text == nullptr || trim(*text).empty()) return other(Error("proxy response had no `text`"));
    NotesReply out;
    out.text = std::string(trim(*text));
    const std::string* model = string_member(*doc, "model");
    const std::string* provider = string_member(*doc, "provider");
    out.model = model ? *model : "unknown";
    out.provider = provider ? *provider : "unknown";
    return out;
}

fs::path notes_md_path(const fs::path& folder) { return folder / "notes.md"; }

std::string notes_md_text(const NotesReply& reply, std::string_view utc_stamp) {
    return fmt::format("<!-- backend: proxy {}/{}, generated: {}Z -->\n\n{}\n", reply.provider, reply.model, utc_stamp,
                       reply.text);
}

namespace {

// One notes run per folder at a time: a regeneration waits for the finisher and the reverse.
struct FolderLocks {
    std::mutex mu;
    std::condition_variable cv;
    std::set<std::string> busy;
};
FolderLocks& folder_locks() {
    static FolderLocks* locks = new FolderLocks;
    return *locks;
}

class FolderGuard {
public:
    explicit FolderGuard(std::string key) : key_(std::move(key)) {
        FolderLocks& l = folder_locks();
        std::unique_lock lk(l.mu);
        l.cv.wait(lk, [&] { return !l.busy.contains(key_); });
        l.busy.insert(key_);
    }
    ~FolderGuard() {
        FolderLocks& l = folder_locks();
        {
            std::lock_guard lk(l.mu);
            l.busy.erase(key_);
        }
        l.cv.notify_all();
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    std::string key_;
};

}  // namespace

Result<std::string> meeting_notes(const fs::path& folder, const config::Config& config,
                                  platform::SecretProtector& secrets, NotesTimeouts timeouts) {
    if (auto backend = check_notes_backend(config); !backend) return std::unexpected(backend.error());
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(folder, ec);
    if (ec) canon = folder;
    FolderGuard guard(canon.string());

    const fs::path md = folder / "transcript.md";
    auto text =
        read_transcript_for_notes(md, fmt::format("no transcript at {} — run --transcribe first", display_path(md)));
    if (!text) return std::unexpected(std::move(text.error()));
    if (text->find("_No speech was transcribed") != std::string::npos)
        return fail("the transcript is empty — nothing to summarise");
    auto reply = request_notes(*text, config, secrets, NotesKind::MeetingNotes, timeouts);
    if (!reply) {
        if (auto* e = std::get_if<Error>(&reply.error())) return std::unexpected(*e);
        return fail(failure_message(reply.error()));
    }
    const std::string content = notes_md_text(*reply, utc_file_stamp_now());
    const fs::path path = notes_md_path(folder);
    if (Status w = write_file_atomic(path, content, WriteOptions{.follow_links = false}); !w)
        return std::unexpected(
            w.error().context(fmt::format("notes generated but not written to {}", display_path(path))));
    return reply->text;
}

std::string read_notes_md(const fs::path& folder, Refusals* refused) {
    auto text = read_session_file(notes_md_path(folder), refused);
    if (!text) return {};
    constexpr std::size_t kCap = 65'536;
    if (text->size() <= kCap) return std::move(*text);
    std::size_t cut = kCap;
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80) --cut;
    return text->substr(0, cut) + "…";
}

MeetingView load_meeting_view(const fs::path& folder) {
    MeetingView v;
    v.turns = merge_transcript_jsonl(folder, &v.refused);
    if (v.turns.size() > 2000) {
        v.turns.resize(2000);
        v.truncated = true;
    }
    v.notes = read_notes_md(folder, &v.refused);
    return v;
}

}  // namespace zorvik::meeting
