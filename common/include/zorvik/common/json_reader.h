#pragma once
// JSON reader that keeps byte positions.
//
// Whole documents:
//     auto v = zorvik::json::parse(text);          // one value, only white space after it
//     if (!v) log(v.error().message, v.error().line, v.error().column);
//     if (auto* members = v->as_object()) for (auto& [key, value] : *members) ...
// Objects keep their members in text order, a repeated key as often as it occurs, so a
// caller can refuse duplicates. Numbers keep their class: a non-negative integer is
// Unsigned, a negative one Signed, one with a fraction or exponent (or too large for
// 64 bits) Float. Nesting deeper than 127 arrays/objects is a Syntax error.
//
// Step by step (for decoders that must stop at the first bad member):
//     json::Reader r(text);
//     r.skip_ws(); r.enter_object(); bool first = true;
//     while (auto key = r.next_key(first)) { if (!*key) break; r.expect_colon(); auto v = r.read_value(); ... }
// Every step returns ParseResult<T>; errors carry a category and a line/column.
//
// Positions: line is 1-based; column counts bytes on that line. A Syntax error points at the
// offending byte (1-based); an Eof error at the end of the text; Data errors made by a decoder
// with data_error_at(offset) point just after the given byte count, and data_error() has no
// position (line 0, column 0).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvik::json {

enum class Category { Io, Syntax, Data, Eof };

// "Io", "Syntax", "Data" or "Eof".
std::string_view category_name(Category c);

struct ParseError {
    Category category = Category::Data;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

template <typename T>
using ParseResult = std::expected<T, ParseError>;

// A Data error without position.
std::unexpected<ParseError> data_error(std::string message);

inline constexpr std::size_t max_depth = 127;

struct Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct Null {
    friend bool operator==(Null, Null) = default;
};

struct Value {
    std::variant<Null, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;
    // Byte range of the value in the text it was read from.
    std::size_t begin = 0;
    std::size_t end = 0;

    bool is_null() const { return std::holds_alternative<Null>(data); }
    const bool* as_bool() const { return std::get_if<bool>(&data); }
    const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&data); }
    const std::int64_t* as_signed() const { return std::get_if<std::int64_t>(&data); }
    const double* as_float() const { return std::get_if<double>(&data); }
    const std::string* as_string() const { return std::get_if<std::string>(&data); }
    const Array* as_array() const { return std::get_if<Array>(&data); }
    const Object* as_object() const { return std::get_if<Object>(&data); }
    std::string* as_string() { return std::get_if<std::string>(&data); }
    Array* as_array() { return std::get_if<Array>(&data); }
    Object* as_object() { return std::get_if<Object>(&data); }

    // The value of the last member named `key`, or null when there is none (or this is no object).
    const Value* find_last(std::string_view key) const;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }
    std::size_t offset() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }
    // The next byte, or -1 at the end.
    int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }

    // Skips space, tab, line feed and carriage return.
    void skip_ws();

    // One whole value at the current position (leading white space skipped).
    ParseResult<Value> read_value();

    // Requires that only white space is left.
    ParseResult<void> expect_end();

    // Step-by-step objects and arrays; each opening counts towards the depth limit.
    ParseResult<void> enter_object();
    // The next key (the position is then just after its closing quote), or nullopt after the
    // closing brace. `first` is true before the first member and is cleared here.
    ParseResult<std::optional<std::string>> next_key(bool& first);
    ParseResult<void> expect_colon();
    ParseResult<void> enter_array();
    // True when another element follows (the position is then at it), false after the bracket.
    ParseResult<bool> next_element(bool& first);

    // Errors at a byte offset of this text.
    ParseError error_at(Category c, std::size_t offset, std::string message) const;
    // Syntax error at the byte at `offset` (its 1-based position), or Eof at the end of the text.
    ParseError error_at_byte(std::size_t offset, std::string message) const;
    std::unexpected<ParseError> data_error_at(std::size_t offset, std::string message) const {
        return std::unexpected(error_at(Category::Data, offset, std::move(message)));
    }

private:
    ParseResult<Value> read_any();
    ParseResult<std::string> read_string_body();
    ParseResult<Value> read_number();
    ParseResult<void> read_literal(std::string_view word);
    ParseResult<std::uint32_t> read_hex4();
    ParseResult<void> consume_open(char c);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

// One member of an object: its key (escapes resolved) and its value.
struct Member {
    std::string first;
    Value second;
};

// One value with nothing but white space after it.
ParseResult<Value> parse(std::string_view text);

}  // namespace zorvik::json
