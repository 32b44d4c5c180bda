#include "surface/capture_files.h"

#include <fmt/format.h>
#include <vector>

#include "recording/listing.h"
#include "shell/probe_log.h"
#include "zorvik/common/fs.h"

namespace zorvik::shell {

namespace fs = std::filesystem;

std::optional<SelectionFrame> take_selection_frame(App& app) {
    auto st = app.states().get<CaptureState>();
    if (!st) return std::nullopt;
    auto l = st->slot.lock();
    if (!l || !**l) return std::nullopt;
    const FrozenCapture& c = ***l;
    if (c.index >= c.frames.size()) return std::nullopt;
    const FrozenFrame& f = c.frames[c.index];
    if (!f.png) return std::nullopt;
    return SelectionFrame{f.x, f.y, f.image_width, f.image_height};
}

void hide_capture_window(App& app) {
    if (app.windows().exists("capture")) (void)app.windows().hide("capture");
    if (auto st = app.states().get<CaptureState>())
        if (auto l = st->slot.lock()) (*l)->reset();
}

void start_recording(Surface& s, Rect region) {
    auto rec = s.app().states().get<Recorder>();
    if (!rec) return;
    bool was_pending = rec->selection_pending.exchange(false);
    if (!was_pending) {
        if (rec->live.load())
            emit_text(s.app().pages(), page_event::core_log,
                      "record: the selection came too late \u2014 a whole-screen recording is already running. Stop "
                      "it with Ctrl+Win+V and try again.");
        return;
    }
    if (rec->live.load()) return;
    s.app().recording().start_recording(region);
}

namespace {

std::optional<fs::path> resolved(const fs::path& p) {
    std::error_code ec;
    auto r = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return r;
}

bool inside(const fs::path& file, const fs::path& dir) {
    auto d = dir.native() + "/";
    return file.native().starts_with(d);
}

}  // namespace

std::expected<fs::path, std::string> guard_recordings_path(const fs::path& data_dir, std::string_view path) {
    std::error_code ec;
    auto real = fs::canonical(fs::path(std::string(path)), ec);
    if (ec) return std::unexpected(fmt::format("no such capture: {} ({})", path, ec.message()));
    for (const char* sub : {"recordings", "screenshots", "captures"})
        if (auto dir = resolved(data_dir / sub); dir && inside(real, *dir)) return real;
    return std::unexpected(fmt::format("refused: {} is outside the recordings and screenshots folders", path));
}

bool is_transcript(const fs::path& p) {
    auto name = p.filename().string();
    return name.ends_with(".txt") || name.ends_with(".md") || name.ends_with(".transcript.json");
}

Reply capture_reopen(Surface& s, const std::string& path) {
    auto real = guard_recordings_path(s.paths().data_dir, path);
    if (!real) return Reply::error(real.error());
    fs::path sidecar_path = *real;
    sidecar_path.replace_extension("json");
    auto text = read_file(sidecar_path);
    if (!text)
        return Reply::error(
            fmt::format("no sidecar for {} ({}): {}", path, sidecar_path.string(), text.error().message()));
    auto parsed = parse_capture_sidecar(*text);
    if (!parsed) return Reply::error(parsed.error());
    auto size = png_size(parsed->png);
    if (!size) return Reply::error(fmt::format("could not decode the sidecar's base image: {}", size.error()));
    auto mons = s.facilities().monitors();
    if (!mons) return Reply::error(fmt::format("could not list the screens: {}", mons.error().message()));
    if (mons->empty()) return Reply::error("no screens");
    const SurfaceFacilities::Monitor* chosen = &mons->front();
    for (const auto& m : *mons)
        if (m.primary) {
            chosen = &m;
            break;
        }
    auto st = s.app().states().get<CaptureState>();
    std::uint64_t seq = st->seq.fetch_add(1) + 1;
    FrozenFrame frame;
    frame.png = std::move(parsed->png);
    frame.image_width = size->first;
    frame.image_height = size->second;
    frame.scale = chosen->scale;
    frame.monitor_id = chosen->id;
    frame.x = chosen->rect.x;
    frame.y = chosen->rect.y;
    frame.width = static_cast<std::uint32_t>(chosen->rect.w);
    frame.height = static_cast<std::uint32_t>(chosen->rect.h);
    frame.primary = true;
    FrozenCapture cap;
    cap.frames.push_back(std::move(frame));
    cap.annotations = std::move(parsed->annotations);
    cap.seq = seq;
    {
        auto l = st->slot.lock();
        if (!l) return Reply::error("capture state poisoned");
        **l = std::move(cap);
    }
    bool existed = s.app().windows().exists("capture");
    if (auto r = s.app().capture().present_capture_window(chosen->rect, existed); !r)
        return Reply::error(fmt::format("could not create the capture window: {}", r.error().message()));
    if (existed) s.app().pages().emit(page_event::capture_frame, "null");
    return Reply::null();
}

Reply frozen_frame_meta(Surface& s, std::optional<std::uint64_t> switch_to) {
    auto st = s.app().states().get<CaptureState>();
    auto l = st->slot.lock();
    if (!l) return Reply::error("capture state poisoned");
    if (!**l) return Reply::error("no frame \u2014 the grab was cancelled");
    FrozenCapture& c = ***l;
    if (switch_to) {
        if (*switch_to >= c.frames.size()) return Reply::error("that screen could not be captured");
        c.index = *switch_to;
    }
    if (c.index >= c.frames.size() || !c.frames[c.index].png) return Reply::error("the screen is still being captured");
    const FrozenFrame& f = c.frames[c.index];
    FrameMeta m;
    m.width = f.image_width;
    m.height = f.image_height;
    m.scale = f.scale;
    m.windows = f.windows;
    for (std::size_t i = 0; i < c.frames.size(); ++i)
        m.monitors.push_back(FrameMonitor{i, c.frames[i].width, c.frames[i].height, c.frames[i].primary});
    m.active = c.index;
    m.quick = c.quick;
    auto rec = s.app().states().get<Recorder>();
    m.record = rec && rec->selection_pending.load();
    if (c.annotations) m.annotations_json = json_text(*c.annotations);
    return Reply::json(to_json(m));
}

Reply frozen_frame_png(CaptureState& st) {
    auto l = st.slot.lock();
    if (!l) return Reply::error("capture state poisoned");
    if (!**l) return Reply::error("no frame \u2014 the grab was cancelled");
    const FrozenCapture& c = ***l;
    if (c.index >= c.frames.size() || !c.frames[c.index].png) return Reply::error("the screen is still being captured");
    return Reply::bytes(*c.frames[c.index].png);
}

Reply capture_copy(SurfaceFacilities& f, const std::string& png_base64) {
    auto png = base64_decode(png_base64);
    if (!png) return Reply::error(fmt::format("bad image payload: {}", png.error()));
    if (auto sz = png_size(*png); !sz) return Reply::error(fmt::format("could not decode the image: {}", sz.error()));
    if (auto r = f.copy_png(*png); !r)
        return Reply::error(fmt::format("could not copy the image: {}", r.error().message()));
    return Reply::null();
}

Reply capture_save(Surface& s, const std::string& png_base64, const std::optional<std::string>& sidecar) {
    auto png = base64_decode(png_base64);
    if (!png) return Reply::error(fmt::format("bad image payload: {}", png.error()));
    if (png->size() < 8 || png->compare(0, 4, "\x89PNG") != 0) return Reply::error("payload is not a PNG");
    (void)s;
    (void)sidecar;
    return Reply::error("saving captures is not available yet");
}

Reply list_recordings(const fs::path& data_dir, const std::optional<fs::path>& live) {
    return Reply::json(list_recordings_json(data_dir, live));
}

}  // namespace zorvik::shell
