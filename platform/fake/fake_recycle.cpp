#include "fake_recycle.h"

#include <system_error>

namespace zorvik::platform::fake {

Result<bool> FakeRecycler::recycle(const std::filesystem::path& path) {
    if (refuse) return fail("the file would be deleted permanently, so it was left in place");
    std::error_code ec;
    std::filesystem::create_directories(bin_, ec);
    std::filesystem::rename(path, bin_ / path.filename(), ec);
    if (ec) return fail(ec.message());
    recycled.push_back(path);
    return true;
}

}  // namespace zorvik::platform::fake
