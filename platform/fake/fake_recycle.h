#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "zorvik/platform/recycle.h"

namespace zorvik::platform::fake {

// Moves files into `bin` instead of the user's trash; can be told to refuse.
class FakeRecycler : public Recycler {
public:
    explicit FakeRecycler(std::filesystem::path bin) : bin_(std::move(bin)) {}
    Result<bool> recycle(const std::filesystem::path& path) override;

    bool refuse = false;
    std::vector<std::filesystem::path> recycled;

private:
    std::filesystem::path bin_;
};

}  // namespace zorvik::platform::fake
