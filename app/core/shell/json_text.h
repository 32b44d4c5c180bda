#pragma once
// A parsed JSON value written back as compact text (members in their parsed order).
#include <string>

#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

std::string json_text(const json::Value& v);
void append_json_text(std::string& out, const json::Value& v);

}  // namespace zorvik::shell
