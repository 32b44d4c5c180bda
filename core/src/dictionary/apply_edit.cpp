#include "dictionary/apply_edit.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>
#include <fmt/format.h>

#include "zorvik/common/chars.h"
#include "dictionary/builtin_packs.h"
#include "dictionary/dictionary.h"
#include "zorvik/common/text.h"
#include "zorvik/common/toml_write.h"

namespace zorvik::dictionary {

namespace {

using toml::Item;
using toml::ItemKind;
using toml::Kind;
using toml::Span;
using toml::Value;

constexpr std::string_view kNotAList = "`{}` is not a list of words in this file";
constexpr std::string_view kInlineReplacements =
    "`replacements` is written as an inline list in this file rather than as `[[replacements]]` sections";

// The text between two values of an array holds blanks, line ends, comments and one comma;
// a comma inside a comment does not count.
std::size_t find_comma(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == '#') {
            while (i < to && text[i] != '\n') ++i;
        } else if (text[i] == ',') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the first line end of `s` starts ("\r\n" counts as one), or npos.
std::size_t line_end(std::string_view s) {
    const std::size_t nl = s.find('\n');
    if (nl != std::string_view::npos && nl > 0 && s[nl - 1] == '\r') return nl - 1;
    return nl;
}

// The document's own line end, so a file written with "\r\n" keeps them.
std::string_view eol_of(std::string_view text) { return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n"; }

// An array as decorated pieces: each value with the text before and after it, the text
// after the last value (or comma) and whether a comma ends the list.
struct ArrayLayout {
    struct Piece {
        std::string prefix;
        std::string value;
        std::string suffix;
    };
    std::vector<Piece> pieces;
    std::string trailing;
    bool trailing_comma = false;
    std::string eol = "\n";

    static ArrayLayout of(std::string_view text, const Value& array) {
        ArrayLayout out;
        out.eol = std::string(eol_of(text));
        const std::size_t open = array.span.begin + 1;
        const std::size_t close = array.span.end - 1;
        std::size_t cursor = open;
        for (std::size_t i = 0; i < array.items.size(); ++i) {
            const Span s = array.items[i].span;
            Piece p;
            p.prefix = std::string(text.substr(cursor, s.begin - cursor));
            p.value = std::string(text.substr(s.begin, s.size()));
            const std::size_t next = i + 1 < array.items.size() ? array.items[i + 1].span.begin : close;
            const std::size_t comma = find_comma(text, s.end, next);
            if (comma == std::string_view::npos) {
                p.suffix = std::string(text.substr(s.end, next - s.end));
                cursor = next;
            } else {
                p.suffix = std::string(text.substr(s.end, comma - s.end));
                cursor = comma + 1;
                if (i + 1 == array.items.size()) out.trailing_comma = true;
            }
            out.pieces.push_back(std::move(p));
        }
        out.trailing = std::string(text.substr(cursor, close - cursor));
        return out;
    }

    std::string render() const {
        std::string out = "[";
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            out += pieces[i].prefix;
            out += pieces[i].value;
            out += pieces[i].suffix;
            if (i + 1 < pieces.size() || trailing_comma) out += ',';
        }
        out += trailing;
        out += ']';
        return out;
    }

    // Drops a value with its own layout. A comment that ends the line before it belongs to
    // the entry above and stays; the comment on its own line goes with it.
    void remove(std::size_t index) {
        const Piece gone = pieces[index];
        const bool last = index + 1 == pieces.size();
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(index));
        const std::size_t nl = line_end(gone.prefix);
        if (nl == std::string::npos) {
            // One line: the first value's place goes to the one after it.
            if (index == 0 && !pieces.empty()) pieces.front().prefix = gone.prefix;
            if (last && !trailing_comma && !pieces.empty()) pieces.back().suffix += gone.suffix;
        } else {
            std::string head = gone.prefix.substr(0, nl);
            std::string rest;
            if (last && !trailing_comma) {
                const std::size_t own = line_end(gone.suffix);
                if (own != std::string::npos) rest = gone.suffix.substr(own);
                rest += trailing;
            } else {
                const std::string& after = last ? trailing : pieces[index].prefix;
                const std::size_t own = line_end(after);
                rest = own == std::string::npos ? after : after.substr(own);
            }
            head += rest;
            (last ? trailing : pieces[index].prefix) = std::move(head);
        }
        if (pieces.empty()) trailing_comma = false;
    }

    // A new value laid out like the values already there.
    void push_formatted(std::string value) {
        std::string prefix;
        const std::size_t trail_nl = trailing.find('\n');
        if (!pieces.empty() && pieces.back().prefix.find('\n') != std::string::npos) {
            const std::string& last = pieces.back().prefix;
            prefix = eol;
            prefix += last.substr(last.rfind('\n') + 1);
        } else if (trail_nl != std::string::npos) {
            const std::string after = trailing.substr(trail_nl + 1);
            const std::size_t run = after.find_first_not_of(" \t");
            const std::string indent = after.substr(0, run == std::string::npos ? after.size() : run);
            prefix = eol;
            prefix += indent.empty() ? std::string(4, ' ') : indent;
        } else {
            pieces.push_back({pieces.empty() ? "" : " ", std::move(value), ""});
            return;
        }
        if (!pieces.empty()) {
            std::string& suffix = pieces.back().suffix;
            const std::size_t nl = line_end(suffix);
            if (nl != std::string::npos) {
                std::string moved = eol;
                moved += suffix.substr(suffix.find('\n', nl) + 1);
                moved += trailing;
                trailing = std::move(moved);
                suffix.resize(nl);
            }
        }
        pieces.push_back({std::move(prefix), std::move(value), ""});
        trailing_comma = true;
    }
};

std::optional<std::size_t> array_find_text(const Value& array, std::string_view text) {
    for (std::size_t i = 0; i < array.items.size(); ++i)
        if (array.items[i].kind == Kind::String && array.items[i].text == text) return i;
    return std::nullopt;
}

std::string default_array(std::span<const std::string> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += toml::basic_string(values[i]);
    }
    return out + "]";
}

// A document as text plus its parse; every change splices the text and parses it again.
// A splice that breaks the document leaves `broken` with the parser's error.
class EditDoc {
public:
    explicit EditDoc(toml::Document d) : doc_(std::move(d)) {}

    const std::string& text() const { return doc_.text; }
    std::string_view eol() const { return eol_of(doc_.text); }
    const toml::Document& doc() const { return doc_; }
    const Value* root_value(std::string_view key) const { return doc_.root.find(key); }

    bool splice(Span s, std::string_view with) {
        std::string next = doc_.text.substr(0, s.begin);
        next += with;
        next.append(doc_.text, s.end);
        auto parsed = toml::parse(next);
        if (!parsed) {
            broken_text_ = std::move(next);
            return false;
        }
        doc_ = std::move(*parsed);
        return true;
    }
    const std::string& broken_text() const { return broken_text_; }

    // Where a new top-level key goes: after the last top-level key, else ahead of the first
    // section (and the comments that lead into it), else at the end.
    bool insert_root_key(std::string_view key, std::string_view value) {
        const auto& items = doc_.items;
        std::optional<std::size_t> last_kv, first_header;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind == ItemKind::KeyValue && items[i].section == Item::npos) last_kv = i;
            if ((items[i].kind == ItemKind::Table || items[i].kind == ItemKind::ArrayTable) && !first_header)
                first_header = i;
        }
        const std::string line = fmt::format("{} = {}{}", key, value, eol());
        if (last_kv) return insert_at(items[*last_kv].span.end, line);
        if (first_header) {
            std::size_t i = *first_header;
            while (i > 0 && items[i - 1].kind == ItemKind::Comment) --i;
            if (i > 0 && items[i - 1].kind == ItemKind::Blank) {
                while (i > 0 && items[i - 1].kind == ItemKind::Blank) --i;
                return insert_at(items[i].span.begin, line);
            }
            return insert_at(items[i].span.begin, line + std::string(eol()));
        }
        return insert_at(doc_.text.size(), line);
    }

    bool insert_at(std::size_t pos, std::string_view text) {
        std::string with;
        if (pos > 0 && doc_.text[pos - 1] != '\n') with += eol();
        with += text;
        return splice(Span{pos, pos}, with);
    }

    const Item* root_item(std::string_view key) const {
        for (const Item& item : doc_.items)
            if (item.kind == ItemKind::KeyValue && item.section == Item::npos && item.key.size() == 1 &&
                item.key[0].name == key)
                return &item;
        return nullptr;
    }

    bool remove_root_key(std::string_view key) {
        const Item* item = root_item(key);
        return item == nullptr || splice(item->span, "");
    }

    // The [[replacements]] header items, one per table, in file order.
    std::vector<std::size_t> replacement_headers() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < doc_.items.size(); ++i) {
            const Item& item = doc_.items[i];
            if (item.kind == ItemKind::ArrayTable && item.key.size() == 1 && item.key[0].name == "replacements")
                out.push_back(i);
        }
        return out;
    }

    // The end of the last key of a section, or of its header when it has none.
    std::size_t section_keys_end(std::size_t header) const {
        std::size_t end = doc_.items[header].span.end;
        for (std::size_t i = header + 1; i < doc_.items.size() && doc_.items[i].section == header; ++i)
            if (doc_.items[i].kind == ItemKind::KeyValue) end = doc_.items[i].span.end;
        return end;
    }
    // A section with the comment lines that lead into it and one blank line before them.
    Span section_span(std::size_t header) const {
        std::size_t i = header;
        while (i > 0 && doc_.items[i - 1].kind == ItemKind::Comment) --i;
        if (i > 0 && doc_.items[i - 1].kind == ItemKind::Blank) --i;
        return Span{doc_.items[i].span.begin, section_keys_end(header)};
    }

private:
    toml::Document doc_;
    std::string broken_text_;
};

struct Refusal {
    std::string text;
};
// A splice that broke the document: judged once the edits are through.
struct Broken {};

using Step = std::expected<void, std::variant<Refusal, Broken>>;

std::unexpected<std::variant<Refusal, Broken>> refuse(std::string text) {
    return std::unexpected(std::variant<Refusal, Broken>(Refusal{std::move(text)}));
}
std::unexpected<std::variant<Refusal, Broken>> broken() {
    return std::unexpected(std::variant<Refusal, Broken>(Broken{}));
}

class Applier {
public:
    Applier(EditDoc& doc, std::span<const VocabularyLibrary> user_packs) : d_(doc), user_packs_(user_packs) {}

    Step operator()(const cmd::AddVocabulary& e) {
        const cmd::AddVocabulary one[] = {e};
        return add_run(std::span<const cmd::AddVocabulary>(one));
    }

    // A run of additions to the vocabulary: each term judged as a single edit would be, and one
    // splice for all of them, so that many additions in one command cost linear time.
    Step add_run(std::span<const cmd::AddVocabulary> run) {
        const std::vector<std::string> ids = enabled_library_ids(d_.doc());
        auto on = [&](std::string_view id) { return std::ranges::find(ids, id) != ids.end(); };
        std::vector<std::string> terms;
        terms.reserve(run.size());
        for (const cmd::AddVocabulary& e : run) {
            auto t = check_edit_text(e.term, "term");
            if (!t) return refuse(t.error().message());
            for (const BuiltinPack& pack : kBuiltinPacks)
                if (on(pack.id) && std::ranges::find(pack.words, std::string_view(*t)) != pack.words.end())
                    return refuse(fmt::format("{} is already in the built-in {} library", *t, pack.title));
            for (const VocabularyLibrary& lib : user_packs_)
                if (on(lib.id) && std::ranges::find(lib.terms, *t) != lib.terms.end())
                    return refuse(fmt::format("{} is already in your {} library", *t, lib.title));
            terms.push_back(std::move(*t));
        }
        return push_words("vocabulary", terms, "{} is already in your vocabulary");
    }

    Step add_run(std::span<const cmd::AddFiller> run) {
        std::vector<std::string> words;
        words.reserve(run.size());
        for (const cmd::AddFiller& e : run) {
            auto w = check_edit_text(e.word, "filler");
            if (!w) return refuse(w.error().message());
            words.push_back(std::move(*w));
        }
        return push_words("extra_fillers", words, "{} is already in your filler list");
    }

    Step operator()(const cmd::RenameVocabulary& e) {
        auto t = check_edit_text(e.to, "term");
        if (!t) return refuse(t.error().message());
        auto list = word_list("vocabulary");
        if (!list) return std::unexpected(list.error());
        const auto at = *list ? array_find_text(**list, e.from) : std::nullopt;
        if (!at) return refuse(fmt::format("{} is not in your vocabulary", e.from));
        if (!d_.splice((*list)->items[*at].span, toml::basic_string(*t))) return broken();
        return {};
    }

    Step operator()(const cmd::RemoveVocabulary& e) {
        return remove_word("vocabulary", e.term, "{} is not in your vocabulary");
    }

    Step operator()(const cmd::SetReplacement& e) {
        auto f = check_edit_text(e.from, "misheard word");
        if (!f) return refuse(f.error().message());
        auto t = check_edit_text(e.to, "correction");
        if (!t) return refuse(t.error().message());
        auto tables = replacement_tables();
        if (!tables) return std::unexpected(tables.error());
        const std::vector<std::size_t> headers = d_.replacement_headers();
        if (*tables != nullptr && headers.size() == (*tables)->items.size()) {
            for (std::size_t i = 0; i < headers.size(); ++i) {
                const Value& table = (*tables)->items[i];
                const Value* from = table.find("from");
                if (from == nullptr || from->kind != Kind::String || !ascii_iequal(from->text, *f)) continue;
                if (const Value* to = table.find("to")) {
                    if (!d_.splice(to->span, toml::basic_string(*t))) return broken();
                } else if (!d_.insert_at(d_.section_keys_end(headers[i]),
                                         fmt::format("to = {}{}", toml::basic_string(*t), d_.eol()))) {
                    return broken();
                }
                return {};
            }
        }
        const std::string_view n = d_.eol();
        const std::string section = fmt::format("{}[[replacements]]{}from = {}{}to = {}{}", n, n,
                                                toml::basic_string(*f), n, toml::basic_string(*t), n);
        // After the last section's keys, ahead of any comments that close the file.
        const std::size_t at = headers.empty() ? d_.text().size() : d_.section_keys_end(headers.back());
        if (!d_.insert_at(at, section)) return broken();
        return {};
    }

    Step operator()(const cmd::RemoveReplacement& e) {
        auto tables = replacement_tables();
        if (!tables) return std::unexpected(tables.error());
        bool removed = false;
        for (;;) {
            const Value* list = d_.root_value("replacements");
            const std::vector<std::size_t> headers = d_.replacement_headers();
            if (list == nullptr || headers.size() != list->items.size()) break;
            std::optional<std::size_t> hit;
            for (std::size_t i = 0; i < headers.size() && !hit; ++i) {
                const Value* from = list->items[i].find("from");
                if (from != nullptr && from->kind == Kind::String && ascii_iequal(from->text, e.from)) hit = i;
            }
            if (!hit) break;
            if (!d_.splice(d_.section_span(headers[*hit]), "")) return broken();
            removed = true;
        }
        if (!removed) return refuse(fmt::format("there is no replacement for {}", e.from));
        return {};
    }

    Step operator()(const cmd::AddFiller& e) {
        const cmd::AddFiller one[] = {e};
        return add_run(std::span<const cmd::AddFiller>(one));
    }

    Step operator()(const cmd::RemoveFiller& e) {
        return remove_word("extra_fillers", e.word, "{} is not in your filler list");
    }

    Step operator()(const cmd::SetPackEnabled& e) {
        const bool exists =
            builtin_pack(e.pack) != nullptr ||
            std::ranges::any_of(user_packs_, [&](const VocabularyLibrary& l) { return l.id == e.pack; });
        if (!exists) return refuse(fmt::format("there is no vocabulary library called {}", e.pack));
        std::vector<std::string> ids = enabled_library_ids(d_.doc());
        if (e.enabled) {
            if (std::ranges::find(ids, e.pack) == ids.end()) ids.push_back(e.pack);
        } else {
            std::erase(ids, e.pack);
        }
        auto on = [&](std::string_view id) { return std::ranges::find(ids, id) != ids.end(); };
        std::vector<std::string> ordered;
        for (const BuiltinPack& pack : kBuiltinPacks)
            if (on(pack.id)) ordered.emplace_back(pack.id);
        for (const VocabularyLibrary& lib : user_packs_)
            if (on(lib.id)) ordered.push_back(lib.id);
        const std::string value = default_array(ordered);
        // A new `packs` line takes the place of the `include_defaults` line it replaces.
        if (d_.root_value("packs") == nullptr) {
            if (const Item* inc = d_.root_item("include_defaults")) {
                if (!d_.splice(inc->span, fmt::format("packs = {}{}", value, d_.eol()))) return broken();
                return {};
            }
            if (!d_.insert_root_key("packs", value)) return broken();
            return {};
        }
        if (!d_.remove_root_key("include_defaults")) return broken();
        if (!d_.splice(d_.root_value("packs")->span, value)) return broken();
        return {};
    }

private:
    // The list under `key`, or nothing when the key is absent (an empty list).
    std::expected<const Value*, std::variant<Refusal, Broken>> word_list(std::string_view key) {
        const Value* v = d_.root_value(key);
        if (v != nullptr && v->kind != Kind::Array) return refuse(fmt::format(fmt::runtime(kNotAList), key));
        return v;
    }

    std::expected<const Value*, std::variant<Refusal, Broken>> replacement_tables() {
        const Value* v = d_.root_value("replacements");
        if (v != nullptr && (v->kind != Kind::Array || !v->table_array))
            return refuse("`replacements` is not written as `[[replacements]]` sections in this file");
        return v;
    }

    Step push_word(std::string_view key, const std::string& word, std::string_view duplicate) {
        auto list = word_list(key);
        if (!list) return std::unexpected(list.error());
        if (*list == nullptr) {
            std::string single(1, '[');
            single += toml::basic_string(word);
            single += ']';
            if (!d_.insert_root_key(key, single)) return broken();
            return {};
        }
        if (array_find_text(**list, word)) return refuse(fmt::format(fmt::runtime(duplicate), word));
        ArrayLayout layout = ArrayLayout::of(d_.text(), **list);
        layout.push_formatted(toml::basic_string(word));
        if (!d_.splice((*list)->span, layout.render())) return broken();
        return {};
    }

    // Words added in order to one list with a single splice; the first refused one refuses all.
    Step push_words(std::string_view key, std::span<const std::string> words, std::string_view duplicate) {
        if (words.empty()) return {};
        auto list = word_list(key);
        if (!list) return std::unexpected(list.error());
        if (*list == nullptr) {
            if (Step first = push_word(key, words.front(), duplicate); !first) return first;
            return push_words(key, words.subspan(1), duplicate);
        }
        std::unordered_set<std::string_view> present;
        for (const Value& v : (*list)->items)
            if (v.kind == Kind::String) present.insert(v.text);
        ArrayLayout layout = ArrayLayout::of(d_.text(), **list);
        for (const std::string& word : words) {
            if (!present.insert(word).second) return refuse(fmt::format(fmt::runtime(duplicate), word));
            layout.push_formatted(toml::basic_string(word));
        }
        if (!d_.splice((*list)->span, layout.render())) return broken();
        return {};
    }

    Step remove_word(std::string_view key, const std::string& word, std::string_view missing) {
        auto list = word_list(key);
        if (!list) return std::unexpected(list.error());
        const auto at = *list ? array_find_text(**list, word) : std::nullopt;
        if (!at) return refuse(fmt::format(fmt::runtime(missing), word));
        ArrayLayout layout = ArrayLayout::of(d_.text(), **list);
        layout.remove(*at);
        if (!d_.splice((*list)->span, layout.render())) return broken();
        return {};
    }

    EditDoc& d_;
    std::span<const VocabularyLibrary> user_packs_;
};

template <typename E>
std::vector<E> runs_of(std::span<const cmd::Edit> edits) {
    std::vector<E> out;
    out.reserve(edits.size());
    for (const cmd::Edit& e : edits) out.push_back(std::get<E>(e));
    return out;
}

std::string would_not_load(std::string_view text, std::span<const VocabularyLibrary> user_packs) {
    auto again = build_dictionary(text, user_packs);
    const std::string why = again ? std::string("unknown") : again.error().render();
    return fmt::format("that edit would have produced a file the core cannot read ({}) \u2014 nothing written", why);
}

}  // namespace

Result<std::string> check_edit_text(std::string_view text, std::string_view label) {
    const std::string_view t = trim(text);
    if (t.empty()) return failf("the {} is empty", label);
    std::size_t i = 0;
    while (i < t.size())
        if (chars::is_control(next_scalar(t, i))) return failf("a {} cannot contain control characters", label);
    if (char_count(t) > kMaxTermChars)
        return failf("a {} must be {} characters or fewer \u2014 that is a sentence", label, kMaxTermChars);
    return std::string(t);
}

std::optional<std::string> edit_refusal_reason(const toml::Document& doc) {
    for (std::string_view key : {"vocabulary", "extra_fillers", "packs"}) {
        const Value* v = doc.root.find(key);
        if (v != nullptr && v->kind != Kind::Array) return fmt::format(fmt::runtime(kNotAList), key);
    }
    const Value* r = doc.root.find("replacements");
    if (r != nullptr && (r->kind != Kind::Array || !r->table_array)) return std::string(kInlineReplacements);
    return std::nullopt;
}

std::vector<std::string> enabled_library_ids(const toml::Document& doc) {
    if (const Value* packs = doc.root.find("packs"); packs != nullptr && packs->kind == Kind::Array) {
        std::vector<std::string> ids;
        for (const Value& v : packs->items)
            if (v.kind == Kind::String) ids.push_back(v.text);
        return ids;
    }
    const Value* inc = doc.root.find("include_defaults");
    if (inc == nullptr || inc->kind != Kind::Boolean || inc->text == "true")
        return {kDefaultPacks.begin(), kDefaultPacks.end()};
    return {};
}

Result<std::string> apply_edit(std::string_view text, std::span<const cmd::Edit> edits) {
    const std::vector<VocabularyLibrary> libs = load_user_packs(quiet_logger());
    return apply_edit_with(text, edits, libs);
}

Result<std::string> apply_edit_with(std::string_view text, std::span<const cmd::Edit> edits,
                                    std::span<const VocabularyLibrary> user_packs) {
    if (auto loads = build_dictionary(text, user_packs); !loads)
        return failf("this file does not load ({}) \u2014 fix it in the raw editor first", loads.error().render());
    auto parsed = toml::parse(text);
    if (!parsed) return fail(parsed.error().render());
    if (auto reason = edit_refusal_reason(*parsed)) return failf("{} \u2014 use the raw editor for it", *reason);

    // Additions go in together; every other edit re-reads the whole text, so a command holds a
    // bounded number of them and stays within moments even for a large file.
    const auto splices = std::ranges::count_if(edits, [](const cmd::Edit& e) {
        return !std::holds_alternative<cmd::AddVocabulary>(e) && !std::holds_alternative<cmd::AddFiller>(e);
    });
    if (static_cast<std::size_t>(splices) > kMaxChangesPerEdit)
        return failf(
            "{} changes in one edit are too many (at most {} besides additions) \u2014 nothing written; "
            "use the raw editor for a bulk change",
            splices, kMaxChangesPerEdit);
    EditDoc doc(std::move(*parsed));
    Applier apply(doc, user_packs);
    for (std::size_t i = 0; i < edits.size();) {
        // Consecutive additions to one list go in together.
        std::size_t end = i + 1;
        while (end < edits.size() && edits[end].index() == edits[i].index()) ++end;
        Step step;
        if (std::holds_alternative<cmd::AddVocabulary>(edits[i])) {
            step = apply.add_run(runs_of<cmd::AddVocabulary>(edits.subspan(i, end - i)));
            i = end;
        } else if (std::holds_alternative<cmd::AddFiller>(edits[i])) {
            step = apply.add_run(runs_of<cmd::AddFiller>(edits.subspan(i, end - i)));
            i = end;
        } else {
            step = std::visit(apply, edits[i]);
            ++i;
        }
        if (!step) {
            if (auto* r = std::get_if<Refusal>(&step.error())) return fail(std::move(r->text));
            return fail(would_not_load(doc.broken_text(), user_packs));
        }
        // Never a file the next start would refuse (and drop the user's whole dictionary for).
        if (doc.text().size() > kMaxDictionaryBytes)
            return failf("that edit would make the dictionary over the limit of {} MiB — nothing written",
                         kMaxDictionaryBytes >> 20);
    }
    if (auto again = build_dictionary(doc.text(), user_packs); !again)
        return fail(would_not_load(doc.text(), user_packs));
    return doc.text();
}

}  // namespace zorvik::dictionary
