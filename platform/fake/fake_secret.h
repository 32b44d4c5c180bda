#pragma once
#include <string>

#include "zorvik/platform/secret.h"

namespace zorvik::platform::fake {

// Seals by tagging and reversing the bytes; can be told to refuse either way.
class FakeSecretProtector : public SecretProtector {
public:
    Result<std::string> seal(std::string_view plain) override;
    Result<std::string> open(std::string_view blob) override;

    bool refuse_seal = false;
    bool refuse_open = false;
};

}  // namespace zorvik::platform::fake
