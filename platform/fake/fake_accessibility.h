#pragma once
// Controls set by the test; a read can be made to fail or to take longer than its budget.
#include <mutex>

#include "zorvik/platform/accessibility.h"

namespace zorvik::platform::fake {

class FakeAccessibility final : public Accessibility {
public:
    Result<std::optional<AccessibleElement>> focused(const ReadLimits& limits) override;
    Result<std::optional<PointedAccessible>> at_point(std::int32_t x, std::int32_t y, const ReadLimits& limits,
                                                      std::size_t max_ancestors) override;
    Result<std::vector<WalkedElement>> walk(const ElementRef& ref, const WalkLimits& limits) override;

    // Set before the reads; guarded so reads from other threads see them.
    void set_focused(std::optional<AccessibleElement> e);
    void set_pointed(std::optional<PointedAccessible> p);
    void set_tree(std::vector<WalkedElement> t);
    void set_failure(std::optional<Error> e);  // every read fails with it
    void set_hung(bool hung);                  // every read spends its budget and fails

    std::size_t focus_reads() const;
    ReadLimits last_limits() const;

private:
    Status gate(std::chrono::milliseconds budget);

    mutable std::mutex mu_;
    std::optional<AccessibleElement> focused_;
    std::optional<PointedAccessible> pointed_;
    std::vector<WalkedElement> tree_;
    std::optional<Error> failure_;
    bool hung_ = false;
    std::size_t focus_reads_ = 0;
    ReadLimits last_limits_;
};

}  // namespace zorvik::platform::fake
