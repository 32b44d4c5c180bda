#include "fake_secret.h"

#include <algorithm>

namespace zorvik::platform::fake {

Result<std::string> FakeSecretProtector::seal(std::string_view plain) {
    if (refuse_seal) return fail("sealing refused");
    std::string out = "sealed:" + std::string(plain);
    std::reverse(out.begin() + 7, out.end());
    return out;
}

Result<std::string> FakeSecretProtector::open(std::string_view blob) {
    if (refuse_open || !blob.starts_with("sealed:")) return fail("not sealed for this user");
    std::string out(blob.substr(7));
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace zorvik::platform::fake
