#pragma once
// JSON output for every document the engine writes.
//
//   std::string out;
//   JsonWriter w(out);                       // compact: {"a":1,"b":[true,null]}
//   w.begin_object();
//   w.key("a").u64(1);
//   w.key("b").begin_array().boolean(true).null().end_array();
//   w.end_object();
//
//   JsonWriter p(out, JsonForm::Indented);   // files: two-space indent, ": " after keys
//
// Members come out in the order they are written; nothing is sorted or checked for
// duplicates. Values: str (invalid UTF-8 becomes U+FFFD), boolean, u64 (any unsigned width),
// i64 (any signed width), f32 and f64 (shortest text that reads back at the value's own
// width, whole numbers without a fraction: 1.0 is "1"; NaN and infinities are null),
// f32_point and f64_point (the same, but a whole number keeps ".0": 1.0 is "1.0"), null,
// and the opt_* forms that write null when the value is absent. The writer only appends to
// `out`; the caller owns the buffer and adds any line end.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

enum class JsonForm { Compact, Indented };

// Appends `s` as a JSON string literal (quotes included).
void json_append_string(std::string& out, std::string_view s);
// Shortest round-trip text; "null" when not finite.
void json_append_f32(std::string& out, float v);
void json_append_f64(std::string& out, double v);
// The same, with ".0" after a whole number, for records whose readers tell floats by the point.
void json_append_f32_point(std::string& out, float v);
void json_append_f64_point(std::string& out, double v);

class JsonWriter {
public:
    explicit JsonWriter(std::string& out, JsonForm form = JsonForm::Compact);

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();

    // The next value belongs to this key; only inside an object.
    JsonWriter& key(std::string_view k);

    JsonWriter& str(std::string_view v);
    JsonWriter& boolean(bool v);
    JsonWriter& u64(std::uint64_t v);
    JsonWriter& i64(std::int64_t v);
    JsonWriter& f32(float v);
    JsonWriter& f64(double v);
    JsonWriter& f32_point(float v);
    JsonWriter& f64_point(double v);
    JsonWriter& null();

    JsonWriter& opt_str(const std::optional<std::string>& v) { return v ? str(*v) : null(); }
    JsonWriter& opt_u64(const std::optional<std::uint64_t>& v) { return v ? u64(*v) : null(); }
    JsonWriter& str_list(const std::vector<std::string>& items);

    // key + value in one call.
    JsonWriter& member(std::string_view k, std::string_view v) { return key(k).str(v); }
    JsonWriter& member(std::string_view k, const char* v) { return key(k).str(v); }
    JsonWriter& member(std::string_view k, const std::string& v) { return key(k).str(v); }
    JsonWriter& member(std::string_view k, bool v) { return key(k).boolean(v); }
    JsonWriter& member(std::string_view k, std::uint8_t v) { return key(k).u64(v); }
    JsonWriter& member(std::string_view k, std::uint16_t v) { return key(k).u64(v); }
    JsonWriter& member(std::string_view k, std::uint32_t v) { return key(k).u64(v); }
    JsonWriter& member(std::string_view k, std::uint64_t v) { return key(k).u64(v); }
    JsonWriter& member(std::string_view k, std::int32_t v) { return key(k).i64(v); }
    JsonWriter& member(std::string_view k, std::int64_t v) { return key(k).i64(v); }
    JsonWriter& member(std::string_view k, float v) { return key(k).f32(v); }
    JsonWriter& member(std::string_view k, double v) { return key(k).f64(v); }
    JsonWriter& member(std::string_view k, const std::optional<std::string>& v) { return key(k).opt_str(v); }
    JsonWriter& member(std::string_view k, const std::optional<std::uint64_t>& v) { return key(k).opt_u64(v); }
    JsonWriter& member(std::string_view k, const std::vector<std::string>& v) { return key(k).str_list(v); }

    JsonForm form() const { return form_; }
    std::size_t depth() const { return depth_; }
    std::string& out() { return out_; }

private:
    void before_value();
    void open(char c);
    void close(char c);
    bool has_value(std::size_t level) const;
    void set_has_value(std::size_t level, bool v);
    void newline_indent(std::size_t levels);

    std::string& out_;
    JsonForm form_;
    std::size_t depth_ = 0;
    bool after_key_ = false;
    // One "a member was written" flag per open container; deep nesting spills to the vector.
    static constexpr std::size_t kInline = 64;
    bool inline_flags_[kInline] = {};
    std::vector<bool> deep_flags_;
};

// A compact array of texts appended to `out`, no key.
void json_str_array(std::string& out, const std::vector<std::string>& items);

// Named member writers, for records written member by member. Each appends one
// "key": value pair to the open object of `w`, in either form.
inline void serialize_entry_str(JsonWriter& w, std::string_view k, std::string_view v) { w.key(k).str(v); }
inline void serialize_entry_str_ref(JsonWriter& w, std::string_view k, std::string_view v) { w.key(k).str(v); }
inline void serialize_entry_opt_str(JsonWriter& w, std::string_view k, const std::optional<std::string>& v) {
    w.key(k).opt_str(v);
}
inline void serialize_entry_bool(JsonWriter& w, std::string_view k, bool v) { w.key(k).boolean(v); }
inline void serialize_entry_u8(JsonWriter& w, std::string_view k, std::uint8_t v) { w.key(k).u64(v); }
inline void serialize_entry_u16(JsonWriter& w, std::string_view k, std::uint16_t v) { w.key(k).u64(v); }
inline void serialize_entry_u32(JsonWriter& w, std::string_view k, std::uint32_t v) { w.key(k).u64(v); }
inline void serialize_entry_i32(JsonWriter& w, std::string_view k, std::int32_t v) { w.key(k).i64(v); }
inline void serialize_entry_u64(JsonWriter& w, std::string_view k, std::uint64_t v) { w.key(k).u64(v); }
inline void serialize_entry_f32(JsonWriter& w, std::string_view k, float v) { w.key(k).f32(v); }
inline void serialize_entry_f64(JsonWriter& w, std::string_view k, double v) { w.key(k).f64(v); }
inline void serialize_entry_str_list(JsonWriter& w, std::string_view k, const std::vector<std::string>& v) {
    w.key(k).str_list(v);
}
// {"id":…,"name":…} reference to a team.
inline void serialize_entry_team_object(JsonWriter& w, std::string_view k, std::string_view id, std::string_view name) {
    w.key(k).begin_object().member("id", id).member("name", name).end_object();
}

inline void serialize_pretty_entry_str(JsonWriter& w, std::string_view k, std::string_view v) { w.key(k).str(v); }
inline void serialize_pretty_entry_bool(JsonWriter& w, std::string_view k, bool v) { w.key(k).boolean(v); }
inline void serialize_pretty_entry_f64(JsonWriter& w, std::string_view k, double v) { w.key(k).f64(v); }
inline void serialize_pretty_entry_u64(JsonWriter& w, std::string_view k, std::uint64_t v) { w.key(k).u64(v); }
inline void serialize_pretty_entry_i32(JsonWriter& w, std::string_view k, std::uint32_t v) { w.key(k).u64(v); }
inline void serialize_pretty_entry_i64(JsonWriter& w, std::string_view k, std::int32_t v) { w.key(k).i64(v); }
inline void serialize_pretty_entry_u16(JsonWriter& w, std::string_view k, std::uint16_t v) { w.key(k).u64(v); }

// A nested object from a text-keyed map, entries in ascending byte order of their keys
// (std::map<std::string, …> already keeps that order); `write_value(w, value)` writes each value.
template <typename T, typename Fn>
void serialize_pretty_entry_map(JsonWriter& w, std::string_view k, const std::map<std::string, T>& m,
                                Fn&& write_value) {
    w.key(k).begin_object();
    for (const auto& [name, value] : m) {
        w.key(name);
        write_value(w, value);
    }
    w.end_object();
}

// "key":[item,…] with each item written by `write_item(w, item)`.
template <typename Range, typename Fn>
void serialize_entry_records(JsonWriter& w, std::string_view k, const Range& items, Fn&& write_item) {
    w.key(k).begin_array();
    for (const auto& item : items) write_item(w, item);
    w.end_array();
}

}  // namespace zorvik
