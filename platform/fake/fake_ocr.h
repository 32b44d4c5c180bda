#pragma once
#include <string>

#include "zorvik/platform/ocr.h"

namespace zorvik::platform::fake {

// Returns a scripted text or error for every image.
class FakeTextRecognizer : public TextRecognizer {
public:
    Result<std::string> recognize(const Image& image) override {
        ++calls;
        last_width = image.width;
        if (!error.empty()) return fail(error);
        return text;
    }
    std::string text;
    std::string error;
    int calls = 0;
    int last_width = 0;
};

}  // namespace zorvik::platform::fake
