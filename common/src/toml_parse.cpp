// The TOML reader: one pass over the text, building the value tree and the statement list.
#include <algorithm>

#include "zorvik/common/text.h"
#include "zorvik/common/toml.h"

namespace zorvik::toml {
namespace {

constexpr int kMaxDepth = 128;

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Control characters that may not appear raw in strings or comments (tab is allowed).
bool is_bad_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

std::string dotted(const std::vector<KeyPart>& key, std::size_t upto) {
    std::string out;
    for (std::size_t k = 0; k <= upto && k < key.size(); ++k) {
        if (k) out += '.';
        out += key[k].name;
    }
    return out;
}

Value* insert_sorted(Value& table, std::string key, Span key_span, Value v) {
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                               [](const Entry& e, const std::string& k) { return e.key < k; });
    it = table.entries.insert(it, Entry{std::move(key), key_span, std::move(v)});
    return &it->value;
}

Value make_table(TableOrigin origin, Span span) {
    Value v;
    v.kind = Kind::Table;
    v.origin = origin;
    v.span = span;
    return v;
}

void seal_inline(Value& v) {
    if (v.kind == Kind::Table) {
        v.origin = TableOrigin::Inline;
        for (auto& e : v.entries) seal_inline(e.value);
    } else if (v.kind == Kind::Array) {
        for (auto& item : v.items) seal_inline(item);
    }
}

// Digits with single underscores between them; `digit` decides the alphabet.
template <typename Pred>
bool digits_with_underscores(std::string_view t, Pred digit) {
    if (t.empty() || !digit(t.front()) || !digit(t.back())) return false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k] == '_') {
            if (!digit(t[k + 1]) || !digit(t[k - 1])) return false;
        } else if (!digit(t[k])) {
            return false;
        }
    }
    return true;
}

bool is_dec_int(std::string_view t) {
    if (t.empty()) return false;
    if (t.size() > 1 && t[0] == '0') return false;
    return digits_with_underscores(t, is_digit);
}

bool is_integer_literal(std::string_view t) {
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        const std::string_view body = t.substr(2);
        if (t[1] == 'x') return digits_with_underscores(body, is_hex);
        if (t[1] == 'o') return digits_with_underscores(body, [](char c) { return c >= '0' && c <= '7'; });
        return digits_with_underscores(body, [](char c) { return c == '0' || c == '1'; });
    }
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    return is_dec_int(t);
}

bool is_float_literal(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t == "inf" || t == "nan") return true;
    std::size_t end = t.find_first_of(".eE");
    if (end == std::string_view::npos) return false;
    if (!is_dec_int(t.substr(0, end))) return false;
    t.remove_prefix(end);
    if (t[0] == '.') {
        t.remove_prefix(1);
        std::size_t e = t.find_first_of("eE");
        if (!digits_with_underscores(t.substr(0, e), is_digit)) return false;
        if (e == std::string_view::npos) return true;
        t.remove_prefix(e);
    }
    t.remove_prefix(1);  // e or E
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    return digits_with_underscores(t, is_digit);
}

int two(std::string_view t, std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }
bool digits_at(std::string_view t, std::size_t at, std::size_t n) {
    if (at + n > t.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (!is_digit(t[at + k])) return false;
    return true;
}

// HH:MM[:SS[.fraction]]; returns the length used, or 0.
std::size_t time_part(std::string_view t, std::size_t at) {
    if (!digits_at(t, at, 2) || at + 2 >= t.size() || t[at + 2] != ':' || !digits_at(t, at + 3, 2)) return 0;
    if (two(t, at) > 23 || two(t, at + 3) > 59) return 0;
    std::size_t n = 5;
    if (at + n < t.size() && t[at + n] == ':') {
        if (!digits_at(t, at + n + 1, 2) || two(t, at + n + 1) > 60) return 0;
        n += 3;
        if (at + n < t.size() && t[at + n] == '.') {
            std::size_t k = at + n + 1;
            while (k < t.size() && is_digit(t[k])) ++k;
            if (k == at + n + 1) return 0;
            n = k - at;
        }
    }
    return n;
}

bool is_datetime_literal(std::string_view t) {
    if (std::size_t n = time_part(t, 0); n != 0) return n == t.size();  // local time
    if (!digits_at(t, 0, 4) || t.size() < 10 || t[4] != '-' || !digits_at(t, 5, 2) || t[7] != '-' ||
        !digits_at(t, 8, 2))
        return false;
    const int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + two(t, 2);
    const int month = two(t, 5), day = two(t, 8);
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    if (t.size() == 10) return true;
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
    std::size_t n = time_part(t, 11);
    if (n == 0) return false;
    std::size_t k = 11 + n;
    if (k == t.size()) return true;
    if ((t[k] == 'Z' || t[k] == 'z') && k + 1 == t.size()) return true;
    if (t[k] != '+' && t[k] != '-') return false;
    return k + 6 == t.size() && digits_at(t, k + 1, 2) && t[k + 3] == ':' && digits_at(t, k + 4, 2) &&
           two(t, k + 1) <= 23 && two(t, k + 4) <= 59;
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::expected<Document, TomlError> run() {
        doc_.root = make_table(TableOrigin::Root, Span{0, s_.size()});
        current_ = &doc_.root;
        if (!check_utf8() || !document()) {
            err_.set_input(s_);
            return std::unexpected(std::move(err_));
        }
        doc_.text = std::string(s_);
        return std::move(doc_);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    Document doc_;
    Value* current_ = nullptr;
    std::size_t section_ = Item::npos;
    TomlError err_;

    bool fail(std::string message, Span span) {
        err_ = TomlError(std::move(message), span);
        return false;
    }
    bool fail_here(std::string message) { return fail(std::move(message), Span{i_, std::min(i_ + 1, s_.size())}); }

    bool eof() const { return i_ >= s_.size(); }
    char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    bool check_utf8() {
        if (is_valid_utf8(s_)) return true;
        std::size_t k = 0;
        while (k < s_.size()) {
            const std::size_t before = k;
            const char32_t c = next_scalar(s_, k);
            if (c == 0xFFFD && !s_.substr(before).starts_with("\xEF\xBF\xBD"))
                return fail("invalid UTF-8", Span{before, before + 1});
        }
        return fail("invalid UTF-8", Span{0, 0});
    }

    void skip_ws() {
        while (peek() == ' ' || peek() == '\t') ++i_;
    }

    // A newline is "\n" or "\r\n"; a carriage return on its own is a fault.
    bool newline() {
        if (peek() == '\n') {
            ++i_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            i_ += 2;
            return true;
        }
        return false;
    }

    bool comment(Span& out) {
        const std::size_t start = i_;
        ++i_;  // '#'
        while (!eof() && !at_newline()) {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (is_bad_control(c)) return fail_here("control character in a comment");
            ++i_;
        }
        out = Span{start, i_};
        return true;
    }

    // Whitespace, newlines and comments inside arrays and inline tables.
    bool skip_ws_comments_newlines() {
        for (;;) {
            skip_ws();
            if (peek() == '#') {
                Span ignored;
                if (!comment(ignored)) return false;
            } else if (!newline()) {
                if (peek() == '\r') return fail_here("carriage return without a line feed");
                return true;
            }
        }
    }

    // After a statement: optional blanks and comment, then the end of the line.
    bool end_of_line(Item& item) {
        skip_ws();
        if (peek() == '#' && !comment(item.comment)) return false;
        if (eof() || newline()) return true;
        return fail_here("expected a newline after the statement");
    }

    bool document() {
        while (!eof()) {
            Item item;
            item.section = section_;
            const std::size_t line_start = i_;
            skip_ws();
            if (eof() || at_newline()) {
                newline();
                item.kind = ItemKind::Blank;
            } else if (peek() == '#') {
                item.kind = ItemKind::Comment;
                if (!comment(item.comment)) return false;
                if (!eof() && !newline()) return fail_here("carriage return without a line feed");
            } else if (peek() == '[') {
                if (!header(item) || !end_of_line(item)) return false;
                section_ = doc_.items.size();
            } else {
                if (!keyval_statement(item) || !end_of_line(item)) return false;
            }
            item.span = Span{line_start, i_};
            doc_.items.push_back(std::move(item));
        }
        return true;
    }

    bool simple_key(KeyPart& part) {
        const std::size_t start = i_;
        if (peek() == '"') {
            if (peek(1) == '"' && peek(2) == '"') return fail_here("a key cannot be a multi-line string");
            if (!basic_string(part.name)) return false;
        } else if (peek() == '\'') {
            if (peek(1) == '\'' && peek(2) == '\'') return fail_here("a key cannot be a multi-line string");
            if (!literal_string(part.name)) return false;
        } else {
            while (is_bare_key_char(peek())) ++i_;
            if (i_ == start) return fail_here("expected a key");
            part.name = std::string(s_.substr(start, i_ - start));
        }
        part.span = Span{start, i_};
        return true;
    }

    bool key(std::vector<KeyPart>& parts, Span& span) {
        const std::size_t start = i_;
        for (;;) {
            KeyPart part;
            if (!simple_key(part)) return false;
            parts.push_back(std::move(part));
            span = Span{start, i_};
            const std::size_t save = i_;
            skip_ws();
            if (peek() != '.') {
                i_ = save;
                return true;
            }
            ++i_;
            skip_ws();
        }
    }

    bool header(Item& item) {
        const std::size_t start = i_;
        const bool array = peek(1) == '[';
        i_ += array ? 2 : 1;
        skip_ws();
        if (!key(item.key, item.key_span)) return false;
        if (item.key.size() > static_cast<std::size_t>(kMaxDepth))
            return fail("table name nested too deeply", item.key_span);
        skip_ws();
        if (array) {
            if (peek() != ']' || peek(1) != ']') return fail_here("expected `]]` to close the table header");
            i_ += 2;
        } else {
            if (peek() != ']') return fail_here("expected `]` to close the table header");
            ++i_;
        }
        item.kind = array ? ItemKind::ArrayTable : ItemKind::Table;
        return open_table(item.key, Span{start, i_}, array);
    }

    // Walks a header's name from the root and makes the table it names the current one.
    bool open_table(const std::vector<KeyPart>& key, Span header_span, bool array) {
        Value* t = &doc_.root;
        for (std::size_t k = 0; k + 1 < key.size(); ++k) {
            Value* next = t->find(key[k].name);
            if (next == nullptr) {
                next = insert_sorted(*t, key[k].name, key[k].span, make_table(TableOrigin::Implicit, key[k].span));
            } else if (next->kind == Kind::Array && next->table_array) {
                next = &next->items.back();
            } else if (next->kind != Kind::Table || next->origin == TableOrigin::Inline) {
                return fail("key `" + dotted(key, k) + "` is not a table that can be extended", key[k].span);
            }
            t = next;
        }
        const KeyPart& last = key.back();
        Value* found = t->find(last.name);
        if (array) {
            if (found == nullptr) {
                Value arr;
                arr.kind = Kind::Array;
                arr.table_array = true;
                arr.span = header_span;
                found = insert_sorted(*t, last.name, last.span, std::move(arr));
            } else if (found->kind != Kind::Array || !found->table_array) {
                return fail(
                    "key `" + dotted(key, key.size() - 1) + "` is already defined and is not an array of tables",
                    header_span);
            }
            found->items.push_back(make_table(TableOrigin::ArrayElement, header_span));
            current_ = &found->items.back();
            return true;
        }
        if (found == nullptr) {
            found = insert_sorted(*t, last.name, last.span, make_table(TableOrigin::Header, header_span));
        } else if (found->kind == Kind::Table && found->origin == TableOrigin::Implicit) {
            found->origin = TableOrigin::Header;
            found->span = header_span;
        } else {
            return fail("duplicate key `" + dotted(key, key.size() - 1) + "`", header_span);
        }
        current_ = found;
        return true;
    }

    // Places a value at a dotted key inside `table`.
    bool place(Value& table, const std::vector<KeyPart>& key, Value v) {
        Value* t = &table;
        for (std::size_t k = 0; k + 1 < key.size(); ++k) {
            Value* next = t->find(key[k].name);
            if (next == nullptr) {
                next = insert_sorted(*t, key[k].name, key[k].span, make_table(TableOrigin::Dotted, key[k].span));
            } else if (next->kind != Kind::Table || next->origin != TableOrigin::Dotted) {
                return fail("key `" + dotted(key, k) + "` is already defined and cannot be extended", key[k].span);
            }
            t = next;
        }
        if (t->find(key.back().name) != nullptr)
            return fail("duplicate key `" + dotted(key, key.size() - 1) + "`", key.back().span);
        insert_sorted(*t, key.back().name, key.back().span, std::move(v));
        return true;
    }

    bool keyval(Value& table, std::vector<KeyPart>& parts, Span& key_span, Span& value_span, int depth) {
        if (!key(parts, key_span)) return false;
        // Each dotted part nests a table, so it counts towards the depth limit.
        depth += static_cast<int>(parts.size());
        if (depth > kMaxDepth) return fail("values nested too deeply", key_span);
        skip_ws();
        if (peek() != '=') return fail_here("expected `=` after a key");
        ++i_;
        skip_ws();
        Value v;
        if (!value(v, depth)) return false;
        value_span = v.span;
        return place(table, parts, std::move(v));
    }

    bool keyval_statement(Item& item) {
        item.kind = ItemKind::KeyValue;
        return keyval(*current_, item.key, item.key_span, item.value_span, 0);
    }

    bool value(Value& v, int depth) {
        if (depth > kMaxDepth) return fail_here("values nested too deeply");
        const std::size_t start = i_;
        bool ok = true;
        const char c = peek();
        if (c == '"') {
            v.kind = Kind::String;
            ok = (peek(1) == '"' && peek(2) == '"') ? multiline_basic(v.text) : basic_string(v.text);
        } else if (c == '\'') {
            v.kind = Kind::String;
            ok = (peek(1) == '\'' && peek(2) == '\'') ? multiline_literal(v.text) : literal_string(v.text);
        } else if (c == '[') {
            ok = array(v, depth);
        } else if (c == '{') {
            ok = inline_table(v, depth);
        } else if (eof() || at_newline() || c == '#') {
            return fail_here("expected a value");
        } else {
            ok = scalar(v);
        }
        if (!ok) return false;
        v.span = Span{start, i_};
        return true;
    }

    bool scalar(Value& v) {
        const std::size_t start = i_;
        auto token_char = [](char ch) { return is_bare_key_char(ch) || ch == '+' || ch == '.' || ch == ':'; };
        while (token_char(peek())) ++i_;
        // A date and a time may be separated by one space.
        if (i_ - start == 10 && peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':' &&
            is_datetime_literal(s_.substr(start, 10))) {
            ++i_;
            while (token_char(peek())) ++i_;
        }
        const std::string_view t = s_.substr(start, i_ - start);
        if (t.empty()) return fail_here("expected a value");
        v.text = std::string(t);
        if (t == "true" || t == "false") {
            v.kind = Kind::Boolean;
        } else if (is_integer_literal(t)) {
            v.kind = Kind::Integer;
        } else if (is_float_literal(t)) {
            v.kind = Kind::Float;
        } else if (is_datetime_literal(t)) {
            v.kind = Kind::DateTime;
        } else {
            return fail("invalid value `" + std::string(t) + "`", Span{start, i_});
        }
        return true;
    }

    bool array(Value& v, int depth) {
        v.kind = Kind::Array;
        ++i_;  // '['
        for (;;) {
            if (!skip_ws_comments_newlines()) return false;
            if (peek() == ']') {
                ++i_;
                return true;
            }
            Value item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            if (!skip_ws_comments_newlines()) return false;
            if (peek() == ',') {
                ++i_;
            } else if (peek() == ']') {
                ++i_;
                return true;
            } else {
                return fail_here("expected `,` or `]` in an array");
            }
        }
    }

    bool inline_table(Value& v, int depth) {
        v = make_table(TableOrigin::Dotted, Span{i_, i_});
        v.kind = Kind::Table;
        ++i_;  // '{'
        for (;;) {
            if (!skip_ws_comments_newlines()) return false;
            if (peek() == '}') break;
            std::vector<KeyPart> parts;
            Span key_span, value_span;
            if (!keyval(v, parts, key_span, value_span, depth + 1)) return false;
            if (!skip_ws_comments_newlines()) return false;
            if (peek() == ',') {
                ++i_;
            } else if (peek() != '}') {
                return fail_here("expected `,` or `}` in an inline table");
            }
        }
        ++i_;  // '}'
        seal_inline(v);
        return true;
    }

    bool escape(std::string& out) {
        const std::size_t start = i_;
        ++i_;  // backslash
        const char c = peek();
        auto hex_escape = [&](std::size_t n) {
            char32_t cp = 0;
            for (std::size_t k = 1; k <= n; ++k) {
                const char h = peek(k);
                if (!is_hex(h)) return fail("invalid escape sequence", Span{start, std::min(i_ + k, s_.size())});
                cp = cp * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return fail("escape is not a Unicode scalar value", Span{start, i_ + 1 + n});
            append_utf8(out, cp);
            i_ += 1 + n;
            return true;
        };
        switch (c) {
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case 'e': out += '\x1B'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'x': return hex_escape(2);
            case 'u': return hex_escape(4);
            case 'U': return hex_escape(8);
            default: return fail("invalid escape sequence", Span{start, std::min(i_ + 1, s_.size())});
        }
        ++i_;
        return true;
    }

    // Appends one raw character of a string body, refusing control characters.
    bool raw_char(std::string& out, const char* what) {
        const auto c = static_cast<unsigned char>(s_[i_]);
        if (is_bad_control(c)) return fail_here(std::string("control character in ") + what);
        out += static_cast<char>(c);
        ++i_;
        return true;
    }

    bool basic_string(std::string& out) {
        const std::size_t start = i_;
        ++i_;
        for (;;) {
            if (eof() || at_newline() || peek() == '\r') return fail("unterminated string", Span{start, i_});
            if (peek() == '"') {
                ++i_;
                return true;
            }
            if (peek() == '\\') {
                if (!escape(out)) return false;
            } else if (!raw_char(out, "a string")) {
                return false;
            }
        }
    }

    bool literal_string(std::string& out) {
        const std::size_t start = i_;
        ++i_;
        for (;;) {
            if (eof() || at_newline() || peek() == '\r') return fail("unterminated string", Span{start, i_});
            if (peek() == '\'') {
                ++i_;
                return true;
            }
            if (!raw_char(out, "a string")) return false;
        }
    }

    // Closing run of quotes: three close the string, up to two more belong to it.
    bool closing_quotes(std::string& out, char q, bool& closed) {
        std::size_t n = 0;
        while (peek(n) == q) ++n;
        if (n < 3) {
            out.append(n, q);
            i_ += n;
            closed = false;
            return true;
        }
        if (n > 5) return fail("too many quotes at the end of a multi-line string", Span{i_, i_ + n});
        out.append(n - 3, q);
        i_ += n;
        closed = true;
        return true;
    }

    bool multiline_body(std::string& out, char q) {
        const std::size_t start = i_;
        i_ += 3;
        newline();  // a newline right after the opening quotes is dropped
        for (;;) {
            if (eof()) return fail("unterminated multi-line string", Span{start, i_});
            const char c = peek();
            if (c == q) {
                bool closed = false;
                if (!closing_quotes(out, q, closed)) return false;
                if (closed) return true;
            } else if (c == '\n') {
                out += '\n';
                ++i_;
            } else if (c == '\r') {
                if (peek(1) != '\n') return fail_here("carriage return without a line feed");
                out += "\r\n";
                i_ += 2;
            } else if (c == '\\' && q == '"') {
                // A backslash ending a line trims the line break and the blanks after it.
                std::size_t k = 1;
                while (peek(k) == ' ' || peek(k) == '\t') ++k;
                if (peek(k) == '\n' || (peek(k) == '\r' && peek(k + 1) == '\n')) {
                    i_ += k;
                    for (;;) {
                        if (peek() == ' ' || peek() == '\t' || peek() == '\n') {
                            ++i_;
                        } else if (peek() == '\r' && peek(1) == '\n') {
                            i_ += 2;
                        } else {
                            break;
                        }
                    }
                } else if (!escape(out)) {
                    return false;
                }
            } else if (!raw_char(out, "a string")) {
                return false;
            }
        }
    }

    bool multiline_basic(std::string& out) { return multiline_body(out, '"'); }
    bool multiline_literal(std::string& out) { return multiline_body(out, '\''); }
};

}  // namespace

const Value* Value::find(std::string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, std::string_view k) { return e.key < k; });
    return (it != entries.end() && it->key == key) ? &it->value : nullptr;
}

Value* Value::find(std::string_view key) { return const_cast<Value*>(static_cast<const Value&>(*this).find(key)); }

std::expected<Document, TomlError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace zorvik::toml
