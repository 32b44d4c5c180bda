#include "models/download.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>

#include "zorvik/common/fs.h"
#include "zorvik/common/http.h"
#include "zorvik/common/sha256.h"
#include "zorvik/common/text.h"

namespace fs = std::filesystem;

namespace zorvik::models {
namespace {

constexpr std::size_t kWriteBuffer = 8 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// On a link too slow to gain a percent, progress still shows now and then that bytes arrive.
constexpr auto kProgressHeartbeat = std::chrono::seconds(2);

std::uint8_t percent_of(std::uint64_t bytes, std::uint64_t size) {
    if (size == 0) return 0;
    return static_cast<std::uint8_t>(std::min(bytes, size) * 100 / size);
}

fs::path partial_path(const fs::path& target) {
    std::string name = target.filename().string();
    if (name.empty() || !is_valid_utf8(name)) name = "model.bin";
    return target.parent_path() / (name + ".part");
}

void emit_log(const DownloadEvents& events, const std::string& message) {
    if (events.log) events.log(message);
}

void emit_progress(const DownloadEvents& events, const ModelSpec& spec, std::uint64_t bytes) {
    if (events.progress) events.progress(model_progress_event(spec, bytes));
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

ModelProgress model_progress_event(const ModelSpec& spec, std::uint64_t bytes) {
    return ModelProgress{spec.id, spec.description, bytes, spec.size, percent_of(bytes, spec.size)};
}

DownloadSettings download_settings_from_env() {
    DownloadSettings s;
    s.host = model_host_from_env();
    return s;
}

HttpAgent make_agent(const DownloadSettings& settings) {
    return HttpAgent{settings.connect_timeout_ms, settings.low_speed_bytes, settings.low_speed_seconds};
}

Status download_model(const ModelSpec& spec, const std::string& url, const fs::path& target, const HttpAgent& agent,
                      const DownloadEvents& events) {
    // The folder the user named is written only when it is the user's own: judged before anything
    // is fetched.
    const fs::path folder = target.parent_path();
    if (!folder.empty())
        if (Status made = make_named_dir(folder); !made)
            return std::unexpected(Error(fmt::format("failed to create {}", display_path(folder)), made.error()));
    const fs::path partial = partial_path(target);
    if (Status own = check_own_folder_for(partial); !own)
        return std::unexpected(Error(fmt::format("failed to create {}", display_path(partial)), own.error()));

    HttpRequest req;
    req.url = url;
    req.headers.push_back({"accept-encoding", "identity"});
    req.connect_timeout_ms = agent.connect_timeout_ms;
    req.timeout_ms = 0;
    req.low_speed_bytes = agent.low_speed_bytes;
    req.low_speed_seconds = agent.low_speed_seconds;
    req.follow_redirects = true;  // the host answers with a redirect to its file store

    std::vector<char> write_buffer(kWriteBuffer);
    File out;
    bool created = false;
    Sha256 digest;
    std::uint64_t total = 0;
    std::optional<Error> failure;
    bool first_block = true;
    std::uint8_t last_percent = 0;
    auto last_emit = std::chrono::steady_clock::now();

    const HttpHead on_head = [&](const HttpResponse& head) {
        if (head.status >= 400) {
            failure = Error(fmt::format("could not fetch {}", url),
                            Error(fmt::format("the host answered with status {}", head.status)));
            return false;
        }
        const std::string length = head.header("content-length");
        if (!length.empty() && head.header("content-encoding").empty()) {
            std::uint64_t stated = 0;
            const auto [p, ec] = std::from_chars(length.data(), length.data() + length.size(), stated);
            if (ec == std::errc() && p == length.data() + length.size() && stated != spec.size) {
                failure =
                    Error(fmt::format("upstream is {} bytes but this build expects {} — the file has changed "
                                      "upstream, so its checksum no longer applies",
                                      stated, spec.size));
                return false;
            }
        }
        auto opened = open_private_output(partial);
        if (!opened) {
            failure = Error(fmt::format("failed to create {}", display_path(partial)), opened.error());
            return false;
        }
        out = std::move(*opened);
        std::setvbuf(out.get(), write_buffer.data(), _IOFBF, write_buffer.size());
        created = true;
        return true;
    };

    const HttpSink on_body = [&](std::string_view block) {
        total += block.size();
        if (total > spec.size) {
            failure = Error(fmt::format("upstream sent more than the expected {} bytes", spec.size));
            return false;
        }
        digest.update(block);
        if (std::fwrite(block.data(), 1, block.size(), out.get()) != block.size()) {
            failure = Error(fmt::format("failed writing {}", display_path(partial)));
            return false;
        }
        const std::uint8_t pct = percent_of(total, spec.size);
        const auto now = std::chrono::steady_clock::now();
        const bool rising = pct > last_percent && now - last_emit >= kProgressInterval;
        if (first_block || rising || now - last_emit >= kProgressHeartbeat) {
            first_block = false;
            last_percent = pct;
            last_emit = now;
            emit_progress(events, spec, total);
        }
        return true;
    };

    auto fail_and_clean = [&](Error e) -> Status {
        if (created) {
            out.reset();
            remove_quietly(partial);
        }
        return std::unexpected(std::move(e));
    };

    const auto r = http_stream(req, on_body, {}, on_head);
    if (failure) return fail_and_clean(*failure);
    if (!r) {
        if (!created) return fail_and_clean(r.error().context(fmt::format("could not fetch {}", url)));
        // A body that ends before its stated length is a cut, not a broken connection.
        if (r.error().message().starts_with("transfer closed with"))
            return fail_and_clean(
                Error(fmt::format("got {} bytes, expected {} — the download was cut short", total, spec.size)));
        return fail_and_clean(r.error().context("the download was interrupted"));
    }
    if (!created) return fail_and_clean(Error(fmt::format("failed to create {}", display_path(partial))));
    const bool flushed = std::fflush(out.get()) == 0;
    const bool closed = std::fclose(out.release()) == 0;
    if (!flushed || !closed) return fail_and_clean(Error(fmt::format("failed writing {}", display_path(partial))));
    if (total != spec.size)
        return fail_and_clean(
            Error(fmt::format("got {} bytes, expected {} — the download was cut short", total, spec.size)));
    const std::string got = to_hex(digest.finish());
    if (got != spec.sha256)
        return fail_and_clean(
            Error(fmt::format("sha256 {}, expected {} — the file is not what it should be", got, spec.sha256)));
    // Renamed over the old file in one step: the old model stays usable until the new one is in place.
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec)
        return std::unexpected(
            Error(fmt::format("verified, but could not move it to {}", display_path(target)), Error(ec.message())));
    emit_progress(events, spec, spec.size);
    return {};
}

DownloadReport models_download_command(std::string_view pending, const DownloadSettings& settings,
                                       const DownloadEvents& events) {
    const Manifest manifest = settings.manifest;
    std::vector<const ModelSpec*> work;
    for (auto id : kDefaultModels) {
        const ModelSpec* s = spec_by_id(id, manifest);
        if (s != nullptr && !spec_complete(*s, manifest)) work.push_back(s);
    }
    if (auto c = dictation_choice(pending)) {
        const ModelSpec* s = spec_by_id(c->spec, manifest);
        if (s != nullptr && !spec_complete(*s, manifest)) {
            bool listed = false;
            for (const ModelSpec* w : work) listed = listed || w->file == s->file;
            if (!listed) work.push_back(s);
        }
    }
    DownloadReport report;
    if (work.empty()) return report;
    std::uint64_t sum = 0;
    for (const ModelSpec* s : work) sum += s->size;
    emit_log(events, fmt::format("models: downloading {} file{} ({} in total)", work.size(),
                                 work.size() == 1 ? "" : "s", size_text(sum)));
    const HttpAgent agent = make_agent(settings);
    for (const ModelSpec* s : work) {
        const fs::path target = resolve_model_path(*s, manifest);
        emit_log(events, fmt::format("models: fetching {} -> {}", s->description, display_path(target)));
        emit_progress(events, *s, 0);
        const auto r = download_model(*s, model_url(*s, settings.host), target, agent, events);
        if (r) {
            emit_log(events, fmt::format("models: {} verified ({})", s->file, size_text(s->size)));
            report.fetched.push_back(s->file);
        } else {
            report.failed.push_back(fmt::format("{}: {}", s->file, r.error().display()));
        }
    }
    return report;
}

Result<fs::path> download_selected_model(std::string_view name, const DownloadSettings& settings,
                                         const DownloadEvents& events) {
    const auto choice = dictation_choice(name);
    if (!choice) return failf("unknown dictation model {}", debug_quoted(name));
    const ModelSpec* spec = spec_by_id(choice->spec, settings.manifest);
    if (spec == nullptr) return failf("unknown dictation model {}", debug_quoted(name));
    const fs::path target = find_model_file(*spec);
    std::error_code ec;
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == spec->size && !ec) return target;
    emit_log(events, fmt::format("models: fetching {} -> {}", spec->description, display_path(target)));
    emit_progress(events, *spec, 0);
    const auto r = download_model(*spec, model_url(*spec, settings.host), target, make_agent(settings), events);
    if (!r) return std::unexpected(r.error());
    emit_log(events, fmt::format("models: {} verified ({})", spec->file, size_text(spec->size)));
    return target;
}

}  // namespace zorvik::models
