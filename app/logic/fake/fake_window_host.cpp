#include "fake_window_host.h"

#include <fmt/format.h>

namespace zorvik::shell {

void FakeWindowHost::log(std::string op) {
    ops_.push_back(std::move(op));
    cv_.notify_all();
}

bool FakeWindowHost::exists(std::string_view label) {
    std::lock_guard lock(mu_);
    return windows_.contains(label);
}

std::optional<std::uint64_t> FakeWindowHost::native_handle(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.handle;
}

Status FakeWindowHost::create(const WindowSpec& spec) {
    std::lock_guard lock(mu_);
    if (!create_error_.empty()) return fail(create_error_);
    if (windows_.contains(spec.label)) return failf("a window with label `{}` already exists", spec.label);
    FakeWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    w.handle = next_handle_++;
    w.rect = {0, 0, static_cast<std::int32_t>(spec.width), static_cast<std::int32_t>(spec.height)};
    windows_.emplace(spec.label, std::move(w));
    log("create " + spec.label);
    return {};
}

Status FakeWindowHost::show(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failf("no window `{}`", label);
    it->second.visible = true;
    log(fmt::format("show {}", label));
    return {};
}

Status FakeWindowHost::hide(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failf("no window `{}`", label);
    it->second.visible = false;
    it->second.focused = false;
    log(fmt::format("hide {}", label));
    return {};
}

Status FakeWindowHost::focus(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failf("no window `{}`", label);
    it->second.focused = true;
    log(fmt::format("focus {}", label));
    return {};
}

Status FakeWindowHost::move_to(std::string_view label, Point p) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failf("no window `{}`", label);
    it->second.rect.x = p.x;
    it->second.rect.y = p.y;
    log(fmt::format("move {} {},{}", label, p.x, p.y));
    return {};
}

std::optional<Rect> FakeWindowHost::outer_rect(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.rect;
}

std::optional<Point> FakeWindowHost::pointer_position() {
    std::lock_guard lock(mu_);
    return pointer_;
}

Status FakeWindowHost::post_to_main(std::function<void()> fn) {
    {
        std::lock_guard lock(mu_);
        if (!post_error_.empty()) return fail(post_error_);
        if (hold_) {
            posted_.push_back(std::move(fn));
            return {};
        }
    }
    fn();
    return {};
}

void FakeWindowHost::add(std::string label, Rect rect, bool with_handle) {
    std::lock_guard lock(mu_);
    FakeWindow w;
    w.spec.label = label;
    w.rect = rect;
    if (with_handle) w.handle = next_handle_++;
    windows_.insert_or_assign(std::move(label), std::move(w));
}

void FakeWindowHost::set_pointer(std::optional<Point> p) {
    std::lock_guard lock(mu_);
    pointer_ = p;
}

void FakeWindowHost::fail_create(std::string text) {
    std::lock_guard lock(mu_);
    create_error_ = std::move(text);
}

void FakeWindowHost::fail_post(std::string text) {
    std::lock_guard lock(mu_);
    post_error_ = std::move(text);
}

void FakeWindowHost::hold_posted(bool hold) {
    std::lock_guard lock(mu_);
    hold_ = hold;
}

void FakeWindowHost::run_posted() {
    std::vector<std::function<void()>> todo;
    {
        std::lock_guard lock(mu_);
        todo.swap(posted_);
    }
    for (auto& fn : todo) fn();
}

bool FakeWindowHost::visible(std::string_view label) {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.visible;
}

std::optional<FakeWindow> FakeWindowHost::window(std::string_view label) const {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FakeWindowHost::ops() const {
    std::lock_guard lock(mu_);
    return ops_;
}

std::vector<std::string> FakeWindowHost::ops_on(std::string_view label) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& op : ops_) {
        const auto sp = op.find(' ');
        if (sp == std::string::npos) continue;
        const auto rest = std::string_view(op).substr(sp + 1);
        const auto sp2 = rest.find(' ');
        if (rest.substr(0, sp2) != label) continue;
        std::string entry = op.substr(0, sp);
        if (sp2 != std::string_view::npos) entry += std::string(rest.substr(sp2));
        out.push_back(std::move(entry));
    }
    return out;
}

void FakeWindowHost::clear_ops() {
    std::lock_guard lock(mu_);
    ops_.clear();
}

bool FakeWindowHost::wait_for_op(std::string_view op, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& o : ops_)
            if (o == op) ++n;
        return n >= count;
    });
}

}  // namespace zorvik::shell
