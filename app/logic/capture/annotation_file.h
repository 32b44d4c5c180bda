#pragma once
// Readers of outside input for region capture: the annotation file saved beside a picture,
// base64 payloads from the pages and PNG pictures.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

struct ParsedAnnotationFile {
    std::string png;
    json::Value annotations;
};
std::expected<ParsedAnnotationFile, std::string> parse_annotation_file(std::string_view text);
// Strict standard base64.
std::expected<std::string, std::string> base64_decode(std::string_view text);
// Width and height of a PNG, decoding it whole.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_size(std::string_view png);

}  // namespace zorvik::shell
