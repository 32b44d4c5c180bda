#pragma once
// A parsed JSON value written back as compact text (members in their parsed order).
#include <string>
#include <string_view>

#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

std::string json_text(const json::Value& v);
void append_json_text(std::string& out, const json::Value& v);

// JSON text with every \u escape of a lone surrogate replaced by \ufffd: a page's call can
// carry one (JavaScript strings may), and its id must still be read to answer it.
std::string mask_lone_surrogates(std::string_view json);

// `s` as a JSON string literal, quotes included: the shell's one quoting helper.
std::string json_quoted(std::string_view s);

}  // namespace zorvik::shell
