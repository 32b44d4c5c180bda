#include "fake_accessibility.h"

#include <thread>

#include "zorvik/common/text.h"

namespace zorvik::platform::fake {
namespace {

void cut(AccessibleElement& e, const ReadLimits& limits) {
    if (!limits.details || e.secret) {
        e.text.reset();
        e.selection.reset();
        e.caret.reset();
        return;
    }
    if (e.text) *e.text = take_chars(*e.text, limits.max_chars);
    if (e.selection)
        for (auto& s : *e.selection) s = take_chars(s, limits.max_chars);
}

}  // namespace

Status FakeAccessibility::gate(std::chrono::milliseconds budget) {
    bool hung = false;
    {
        std::lock_guard lk(mu_);
        if (failure_) return std::unexpected(*failure_);
        hung = hung_;
    }
    if (!hung) return {};
    std::this_thread::sleep_for(budget);
    return failf("the focused program did not answer within {} ms", budget.count());
}

Result<std::optional<AccessibleElement>> FakeAccessibility::focused(const ReadLimits& limits) {
    {
        std::lock_guard lk(mu_);
        ++focus_reads_;
        last_limits_ = limits;
    }
    if (auto ok = gate(limits.budget); !ok) return std::unexpected(ok.error());
    std::lock_guard lk(mu_);
    auto e = focused_;
    if (e) cut(*e, limits);
    return e;
}

Result<std::optional<PointedAccessible>> FakeAccessibility::at_point(std::int32_t x, std::int32_t y,
                                                                     const ReadLimits& limits,
                                                                     std::size_t max_ancestors) {
    if (auto ok = gate(limits.budget); !ok) return std::unexpected(ok.error());
    std::lock_guard lk(mu_);
    last_limits_ = limits;
    if (!pointed_) return std::optional<PointedAccessible>();
    const auto& b = pointed_->element.bounds;
    if (b && (x < b->x || y < b->y || x >= b->x + b->w || y >= b->y + b->h)) return std::optional<PointedAccessible>();
    auto p = pointed_;
    cut(p->element, limits);
    if (p->ancestors.size() > max_ancestors) p->ancestors.resize(max_ancestors);
    return p;
}

Result<std::vector<WalkedElement>> FakeAccessibility::walk(const ElementRef& ref, const WalkLimits& limits) {
    if (auto ok = gate(limits.budget); !ok) return std::unexpected(ok.error());
    std::lock_guard lk(mu_);
    std::vector<WalkedElement> out;
    bool inside = false;
    std::size_t base = 0;
    for (const auto& w : tree_) {
        if (!inside) {
            if (!(w.element.ref == ref)) continue;
            inside = true;
            base = w.depth;
        } else if (w.depth <= base) {
            break;
        }
        if (w.depth - base > limits.max_depth) continue;
        if (out.size() >= limits.max_elements) break;
        out.push_back({w.element, w.depth - base});
    }
    if (!inside) return fail("that element is no longer known; read it again");
    return out;
}

void FakeAccessibility::set_focused(std::optional<AccessibleElement> e) {
    std::lock_guard lk(mu_);
    focused_ = std::move(e);
}
void FakeAccessibility::set_pointed(std::optional<PointedAccessible> p) {
    std::lock_guard lk(mu_);
    pointed_ = std::move(p);
}
void FakeAccessibility::set_tree(std::vector<WalkedElement> t) {
    std::lock_guard lk(mu_);
    tree_ = std::move(t);
}
void FakeAccessibility::set_failure(std::optional<Error> e) {
    std::lock_guard lk(mu_);
    failure_ = std::move(e);
}
void FakeAccessibility::set_hung(bool hung) {
    std::lock_guard lk(mu_);
    hung_ = hung;
}
std::size_t FakeAccessibility::focus_reads() const {
    std::lock_guard lk(mu_);
    return focus_reads_;
}
ReadLimits FakeAccessibility::last_limits() const {
    std::lock_guard lk(mu_);
    return last_limits_;
}

}  // namespace zorvik::platform::fake
