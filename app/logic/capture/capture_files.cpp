#include "capture/capture_files.h"

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "recording/listing.h"
#include "recording/state.h"
#include "shell/json_text.h"
#include "shell/page_events.h"
#include "shell/probe_log.h"
#include "engine_link/core.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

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
                      "it with Ctrl+Super+V and try again.");
        return;
    }
    if (rec->live.load()) return;
    s.app().recording().start_recording(region);
}

std::optional<Rect> region_from_selection(double x, double y, double w, double h, std::uint32_t fw, std::uint32_t fh,
                                          std::int32_t ox, std::int32_t oy) {
    const double W = fw, H = fh;
    double left = std::min(std::max(x, 0.0), W);
    double top = std::min(std::max(y, 0.0), H);
    double right = std::min(std::max(x + w, left), W);
    double bottom = std::min(std::max(y + h, top), H);
    // std::round rounds halves away from zero.
    left = std::round(left), top = std::round(top), right = std::round(right), bottom = std::round(bottom);
    auto span = [](double a, double b) -> std::uint32_t {
        double d = b - a;
        return d <= 0 ? 0u : static_cast<std::uint32_t>(d) & ~1u;
    };
    std::uint32_t rw = span(left, right), rh = span(top, bottom);
    if (rw == 0 || rh == 0) return std::nullopt;
    return Rect{static_cast<std::int32_t>(left) + ox, static_cast<std::int32_t>(top) + oy,
                static_cast<std::int32_t>(rw), static_cast<std::int32_t>(rh)};
}

namespace {

std::optional<fs::path> resolved(const fs::path& p) {
    std::error_code ec;
    auto r = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return r;
}

constexpr ReadOptions kAnnotationFileRead{
    .max_bytes = std::uintmax_t{64} << 20, .own_only = true, .follow_links = false};

// Compared by whole components: "recordings-old" is not inside "recordings"; a folder is
// inside itself.
bool inside(const fs::path& file, const fs::path& dir) {
    auto f = file.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++f)
        if (f == file.end() || *f != *d) return false;
    return true;
}

// The text after the last dot of the file name, lower-cased; empty for none or a leading-dot
// name.
std::string lower_extension(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext.size() > 1 ? ascii_lower(std::string_view(ext).substr(1)) : std::string();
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

std::expected<fs::path, std::string> guard_media_path(const fs::path& data_dir, std::string_view path) {
    auto real = guard_recordings_path(data_dir, path);
    if (!real) return real;
    if (const auto ext = lower_extension(*real); ext != "mp4" && ext != "png")
        return std::unexpected(fmt::format("refused: {} is not a recording or a screenshot", path));
    return real;
}

bool is_transcript(const fs::path& p) {
    const auto ext = lower_extension(p);
    return ext == "md" || ext == "jsonl";
}

Reply capture_reopen(Surface& s, const std::string& path) {
    auto real = guard_recordings_path(s.paths().data_dir, path);
    if (!real) return Reply::error(real.error());
    fs::path annotation_path = *real;
    annotation_path.replace_extension("json");
    // Only the user's own regular file beside the picture, never through a link, of a size a
    // screenshot's annotation file can have.
    auto text = read_file(annotation_path, kAnnotationFileRead);
    if (!text)
        return Reply::error(
            fmt::format("no sidecar for {} ({}): {}", path, annotation_path.string(), text.error().message()));
    auto parsed = parse_annotation_file(*text);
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
        return Reply::error(r.error().message());
    if (existed) s.app().pages().emit(page_event::capture_frame, "null");
    return Reply::null();
}

namespace {

constexpr std::string_view no_frame = "no frame \u2014 the grab was cancelled";

// Waits for screen `index`'s background encoding, then re-grabs it; moves the window over it.
std::optional<std::string> switch_screen(Surface& s, CaptureState& st, std::uint64_t index) {
    std::uint32_t id = 0;
    bool ready = false;
    {
        auto l = st.slot.lock();
        if (!l) return "capture state poisoned";
        if (!**l) return std::string(no_frame);
        if (index >= (**l)->frames.size()) return "no such screen";
        id = (**l)->frames[index].monitor_id;
        ready = (**l)->frames[index].png.has_value();
    }
    auto find = [id](FrozenCapture& c) -> FrozenFrame* {
        for (auto& f : c.frames)
            if (f.monitor_id == id) return &f;
        return nullptr;
    };
    Clock& clock = s.app().clock();
    const auto deadline = clock.now() + std::chrono::seconds(3);
    while (!ready) {
        {
            auto l = st.slot.lock();
            if (!l) return "capture state poisoned";
            if (!**l) return std::string(no_frame);
            FrozenFrame* f = find(***l);
            if (!f) return "no such screen";
            ready = f->png.has_value();
        }
        if (ready) break;
        if (clock.now() >= deadline) {
            auto again = s.app().capture().regrab_screen(id);
            if (!again) return again.error();
            auto l = st.slot.lock();
            if (!l) return "capture state poisoned";
            if (!**l) return std::string(no_frame);
            FrozenFrame* f = find(***l);
            if (!f) return "no such screen";
            f->png = std::move(again->png);
            f->image_width = f->width = again->width;
            f->image_height = f->height = again->height;
            break;
        }
        clock.sleep_for(std::chrono::milliseconds(20));
    }
    Rect rect;
    {
        auto l = st.slot.lock();
        if (!l) return "capture state poisoned";
        if (!**l) return std::string(no_frame);
        FrozenCapture& c = ***l;
        if (index >= c.frames.size()) return "no such screen";
        const FrozenFrame& f = c.frames[index];
        if (!f.png) return "that screen could not be captured";
        c.index = index;
        rect = Rect{f.x, f.y, static_cast<std::int32_t>(f.width), static_cast<std::int32_t>(f.height)};
    }
    WindowHost& w = s.app().windows();
    if (w.exists("capture")) {
        (void)s.app().capture().present_capture_window(rect, true);
        (void)w.focus("capture");
    }
    return std::nullopt;
}

}  // namespace

Reply frozen_frame_meta(Surface& s, std::optional<std::uint64_t> switch_to) {
    auto st = s.app().states().get<CaptureState>();
    if (switch_to)
        if (auto e = switch_screen(s, *st, *switch_to)) return Reply::error(*e);
    auto l = st->slot.lock();
    if (!l) return Reply::error("capture state poisoned");
    if (!**l) return Reply::error(std::string(no_frame));
    FrozenCapture& c = ***l;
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

std::string next_screenshot_name(const fs::path& dir, std::string_view stamp) {
    std::error_code ec;
    std::string name = fmt::format("{}.png", stamp);
    for (unsigned n = 1; fs::exists(dir / name, ec); ++n) name = fmt::format("{}-{}.png", stamp, n);
    return name;
}

std::string next_reference_name(const fs::path& dir) {
    std::uint64_t largest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with("ref-") || !name.ends_with(".png")) continue;
        std::string_view digits(name);
        digits = digits.substr(4, digits.size() - 8);
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty() || digits.size() > 10) continue;
        std::uint64_t n = 0;
        bool ok = true;
        for (char ch : digits) {
            if (ch < '0' || ch > '9') ok = false;
            n = n * 10 + static_cast<std::uint64_t>(ch - '0');
        }
        if (ok && n <= 0xffffffffu) largest = std::max(largest, n);
    }
    return fmt::format("ref-{}.png", largest + 1);
}

Reply capture_save(Surface& s, const std::string& png_base64, const std::optional<std::string>& annotation_file,
                   std::string_view stamp) {
    auto png = base64_decode(png_base64);
    if (!png) return Reply::error(fmt::format("bad image payload: {}", png.error()));
    if (png->size() < 4 || png->compare(0, 4, "\x89PNG") != 0) return Reply::error("payload is not a PNG");
    App& a = s.app();
    const auto assets = core_assets_dir(a.engine_link());
    const fs::path dir = assets ? fs::path(*assets) : s.paths().data_dir / "screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Reply::error(fmt::format("could not create {}: {}", dir.string(), ec.message()));
    const fs::path file = dir / (assets ? next_reference_name(dir) : next_screenshot_name(dir, stamp));
    if (auto w = write_file_atomic(file, *png); !w)
        return Reply::error(fmt::format("could not write {}: {}", file.string(), w.error().message()));
    if (!assets && annotation_file) {
        fs::path side = file;
        side.replace_extension("json");
        std::string why;
        if (auto parsed = parse_annotation_file(*annotation_file); !parsed)
            why = parsed.error();
        else if (auto w = write_file_atomic(side, *annotation_file, WriteOptions{.follow_links = false}); !w)
            why = w.error().message();
        if (!why.empty())
            emit_text(a.pages(), page_event::core_log,
                      fmt::format("capture: could not write the sidecar {}: {}", side.string(), why));
    }
    const auto line = fmt::format(R"({{"path":{},"type":"{}"}})", json_quoted(file.string()),
                                  assets ? "free_image" : "capture_saved");
    if (auto r = send_to_core(a.engine_link(), line); !r)
        emit_text(a.pages(), page_event::core_log,
                  assets ? fmt::format("capture: could not register the reference: {}", r.error().message())
                         : fmt::format("capture: could not announce the save: {}", r.error().message()));
    return Reply::json(json_quoted(file.string()));
}

Reply list_recordings(const fs::path& data_dir, const std::optional<fs::path>& live) {
    return Reply::json(list_recordings_json(data_dir, live));
}

}  // namespace zorvik::shell
