#pragma once
#include <filesystem>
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
    Result<std::string> recognize_file(const std::filesystem::path& path) override {
        ++calls;
        last_path = path;
        if (!error.empty()) return fail(error);
        return text;
    }
    std::string text;
    std::string error;
    int calls = 0;
    int last_width = 0;
    std::filesystem::path last_path;
};

}  // namespace zorvik::platform::fake
