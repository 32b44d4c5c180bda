#pragma once
// TOML 1.1 reader that keeps the document's layout.
//
// Usage:
//   auto doc = zorvik::toml::parse(text);              // std::expected<Document, TomlError>
//   if (!doc) { std::cerr << doc.error().render(); }   // first fault, with line, column and carets
//   const toml::Value* v = doc->root.find("vocabulary");
//   if (v && v->kind == toml::Kind::Array) for (const auto& item : v->items) ...
//
// Two views of the same text:
// - `Document::root`, the value tree. Tables keep their entries in ascending byte order of
//   the key; every value carries the byte span of its text in the document. Integers and
//   floats keep their literal; `to_integer` / `to_float` convert on demand, so range faults
//   surface only where a reader asks for a number. Date-times stay literals of kind DateTime.
// - `Document::items`, the concrete syntax: one `Item` per top-level statement in file order
//   (blank lines, comment lines, key/values, [table] and [[array]] headers), each with the
//   byte span of its whole line(s), its key parts, its value span and its trailing comment.
//   To edit in place, splice `Document::text` at these spans; everything else stays as the
//   user wrote it.
//
// Typed reading with the shared failure texts lives in zorvik/common/toml_read.h.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::toml {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
    friend bool operator==(const Span&, const Span&) = default;
};

// The failure of every TOML read: a syntax fault of the document or a value a reader refused.
class TomlError {
public:
    TomlError() = default;
    explicit TomlError(std::string message) : message_(std::move(message)) {}
    TomlError(std::string message, Span span) : message_(std::move(message)), span_(span) {}

    const std::string& message() const { return message_; }
    const std::vector<std::string>& path() const { return path_; }
    const std::optional<Span>& span() const { return span_; }
    const std::optional<std::string>& input() const { return input_; }

    void set_span(Span s) { span_ = s; }
    void set_span_if_unset(Span s) {
        if (!span_) span_ = s;
    }
    void prepend_key(std::string key) { path_.insert(path_.begin(), std::move(key)); }
    void set_input(std::string_view text) { input_ = std::string(text); }

    // "TOML parse error at line L, column C", the gutter, the source line and carets, then the
    // message; or the message and "in `a.b`" when no position is known. Ends with a line feed.
    std::string render() const;

private:
    std::string message_;
    std::vector<std::string> path_;
    std::optional<Span> span_;
    std::optional<std::string> input_;
};

enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

// How a table came to be; decides which later headers and dotted keys may add to it.
enum class TableOrigin { Root, Implicit, Header, Dotted, Inline, ArrayElement };

struct Entry;

struct Value {
    Kind kind = Kind::Table;
    Span span;
    // String: the decoded text. Integer, Float, Boolean, DateTime: the literal as written.
    std::string text;
    std::vector<Value> items;    // Array
    std::vector<Entry> entries;  // Table, ascending byte order of `key`
    TableOrigin origin = TableOrigin::Root;
    bool table_array = false;  // an Array made by [[...]] headers

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
};

struct Entry {
    std::string key;
    Span key_span;
    Value value;
};

enum class ItemKind { Blank, Comment, KeyValue, Table, ArrayTable };

struct KeyPart {
    std::string name;  // decoded
    Span span;         // as written, quotes included
};

struct Item {
    ItemKind kind = ItemKind::Blank;
    Span span;                   // from the start of its first line through its final line feed
    std::vector<KeyPart> key;    // KeyValue: the dotted key; Table/ArrayTable: the header's name
    Span key_span;               // the whole key or header name as written
    Span value_span;             // KeyValue only
    Span comment;                // the trailing "# ..." without the line feed; empty when none
    std::size_t section = npos;  // index of the header item this statement belongs to
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

struct Document {
    std::string text;
    std::vector<Item> items;
    Value root;
};

// Parses a whole document. Only the first fault is reported; it carries its span and a copy
// of the text.
std::expected<Document, TomlError> parse(std::string_view text);

// Integers are classified in the order i64, u64, i128, u128; the first that fits wins.
enum class IntClass { I64, U64, I128, U128 };
struct Integer {
    IntClass cls = IntClass::I64;
    bool negative = false;
    unsigned __int128 magnitude = 0;
    // The value in decimal, with "-" when negative.
    std::string decimal() const;
};
// Converts an integer literal (underscores, 0x/0o/0b prefixes allowed); a value beyond every
// class fails with "integer number overflowed".
std::expected<Integer, TomlError> to_integer(std::string_view literal);
// Converts a float literal; a magnitude beyond the double range fails with
// "floating-point number overflowed". inf and nan literals are accepted.
std::expected<double, TomlError> to_float(std::string_view literal);

// The text a date-time is handed to readers under, as a one-entry table.
inline constexpr std::string_view kDateTimeMarker = "$__zorvik_toml_datetime";

}  // namespace zorvik::toml
