// Feeds arbitrary bytes to the TOML reader and the settings reader, and checks that what
// they accept survives a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/bounds.h"
#include "config/config.h"
#include "zorvik/common/toml.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_spans(const zorvik::toml::Value& v, std::size_t size) {
    check(v.span.begin <= v.span.end && v.span.end <= size);
    for (const auto& item : v.items) check_spans(item, size);
    for (const auto& e : v.entries) check_spans(e.value, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = zorvik::toml::parse(text);
    if (!doc) {
        check(doc.error().span().has_value());
        (void)doc.error().render();
        return 0;
    }
    // The statements cover the text end to end.
    std::size_t pos = 0;
    for (const auto& item : doc->items) {
        check(item.span.begin == pos && item.span.end >= pos);
        pos = item.span.end;
    }
    check(pos == size);
    check_spans(doc->root, size);

    auto config = zorvik::config::deserialize_config(text);
    if (!config) {
        (void)config.error().render();
        return 0;
    }
    (void)zorvik::config::setting_over_bounds(*config);
    auto written = zorvik::config::config_file_text(*config);
    check(written.has_value());
    auto again = zorvik::config::deserialize_config(*written);
    check(again.has_value() && *again == *config);
    return 0;
}
