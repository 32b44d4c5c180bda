#pragma once
// Windows kept in memory: each operation is applied to a small record per label and written to
// an operation log ("create dictadd", "show hud", "hide hud", "move dictadd 10,20",
// "focus dictadd"), so tests can check what the shell logic asked for and in which order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/window_host.h"

namespace zorvik::shell {

struct FakeWindow {
    WindowSpec spec;
    bool visible = false;
    bool focused = false;
    std::optional<std::uint64_t> handle;
    Rect rect;
};

class FakeWindowHost : public WindowHost {
public:
    bool exists(std::string_view label) override;
    std::optional<std::uint64_t> native_handle(std::string_view label) override;
    Status create(const WindowSpec& spec) override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status move_to(std::string_view label, Point physical) override;
    std::optional<Rect> outer_rect(std::string_view label) override;
    std::optional<Point> pointer_position() override;
    Status post_to_main(std::function<void()> fn) override;

    // ---- test controls ----
    // Adds a window as if created at start-up (visible false, a native handle unless told not).
    void add(std::string label, Rect rect = {0, 0, 200, 60}, bool with_handle = true);
    void set_pointer(std::optional<Point> p);
    // The next creations fail with this text (empty: they succeed).
    void fail_create(std::string text);
    // Posting to the main thread fails with this text (empty: it works).
    void fail_post(std::string text);
    // Posted closures run at once on the caller's thread (default), or wait for run_posted().
    void hold_posted(bool hold);
    void run_posted();

    bool visible(std::string_view label) override;
    std::optional<FakeWindow> window(std::string_view label) const;
    std::vector<std::string> ops() const;
    // Operations on one label, without the label ("show", "hide", ...).
    std::vector<std::string> ops_on(std::string_view label) const;
    void clear_ops();
    // Waits until the log holds `op` (a whole entry) at least `count` times.
    bool wait_for_op(std::string_view op, std::size_t count = 1,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void log(std::string op);
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::map<std::string, FakeWindow, std::less<>> windows_;
    std::vector<std::string> ops_;
    std::optional<Point> pointer_ = Point{100, 100};
    std::string create_error_;
    std::string post_error_;
    bool hold_ = false;
    std::vector<std::function<void()>> posted_;
    std::uint64_t next_handle_ = 0x1000;
};

}  // namespace zorvik::shell
