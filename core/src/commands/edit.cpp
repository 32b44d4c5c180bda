#include "commands/edit.h"

#include <zorvik/common/json_members.h>

#include <fmt/format.h>

#include <span>
#include <utility>

namespace zorvik::cmd {

namespace {
using json::content_to_string;
using json::field;
using json::Field;
using json::ParseResult;
using json::Presence;
using json::Value;
constexpr Presence req = Presence::Required;

constexpr Field<AddVocabulary> kAddVocabularyFields[] = {field<&AddVocabulary::term, content_to_string>("term", req)};
constexpr Field<RenameVocabulary> kRenameVocabularyFields[] = {
    field<&RenameVocabulary::from, content_to_string>("from", req),
    field<&RenameVocabulary::to, content_to_string>("to", req)};
constexpr Field<RemoveVocabulary> kRemoveVocabularyFields[] = {
    field<&RemoveVocabulary::term, content_to_string>("term", req)};
constexpr Field<SetReplacement> kSetReplacementFields[] = {field<&SetReplacement::from, content_to_string>("from", req),
                                                           field<&SetReplacement::to, content_to_string>("to", req)};
constexpr Field<RemoveReplacement> kRemoveReplacementFields[] = {
    field<&RemoveReplacement::from, content_to_string>("from", req)};
constexpr Field<AddFiller> kAddFillerFields[] = {field<&AddFiller::word, content_to_string>("word", req)};
constexpr Field<RemoveFiller> kRemoveFillerFields[] = {field<&RemoveFiller::word, content_to_string>("word", req)};
constexpr Field<SetPackEnabled> kSetPackEnabledFields[] = {
    field<&SetPackEnabled::pack, content_to_string>("pack", req),
    field<&SetPackEnabled::enabled, json::read_bool>("enabled", req)};

std::span<const Field<AddVocabulary>> fields_of(const AddVocabulary*) { return kAddVocabularyFields; }
std::span<const Field<RenameVocabulary>> fields_of(const RenameVocabulary*) { return kRenameVocabularyFields; }
std::span<const Field<RemoveVocabulary>> fields_of(const RemoveVocabulary*) { return kRemoveVocabularyFields; }
std::span<const Field<SetReplacement>> fields_of(const SetReplacement*) { return kSetReplacementFields; }
std::span<const Field<RemoveReplacement>> fields_of(const RemoveReplacement*) { return kRemoveReplacementFields; }
std::span<const Field<AddFiller>> fields_of(const AddFiller*) { return kAddFillerFields; }
std::span<const Field<RemoveFiller>> fields_of(const RemoveFiller*) { return kRemoveFillerFields; }
std::span<const Field<SetPackEnabled>> fields_of(const SetPackEnabled*) { return kSetPackEnabledFields; }

// The op: one of the tags, or its index as a plain non-negative integer.
ParseResult<std::size_t> read_op(const Value& v) {
    if (const std::string* s = v.as_string()) return json::variant_index(*s, kEditOpNames);
    if (const auto* u = v.as_unsigned()) {
        if (*u < kEditOpNames.size()) return static_cast<std::size_t>(*u);
        return std::unexpected(json::invalid_value_error(v, "variant index 0 <= i < 8"));
    }
    return std::unexpected(json::invalid_type_error(v, "variant identifier"));
}

template <typename K>
ParseResult<Edit> read_kind(const Value& v, std::span<const Value> rest) {
    K k{};
    const auto fields = fields_of(static_cast<const K*>(nullptr));
    ParseResult<void> r;
    if (const json::Object* members = v.as_object()) {
        // "op" is no member key of any kind, so the walk skips it.
        r = json::read_fields<K>(*members, fields, k);
    } else {
        const std::string too_few = fmt::format("{} with {} elements", kEditOpNames[Edit(K{}).index()], fields.size());
        r = json::read_fields_seq<K>(rest, fields, too_few, k);
    }
    if (!r) return std::unexpected(std::move(r.error()));
    return Edit(std::move(k));
}

using KindReader = ParseResult<Edit> (*)(const Value&, std::span<const Value>);

template <std::size_t... I>
constexpr std::array<KindReader, sizeof...(I)> make_readers(std::index_sequence<I...>) {
    return {&read_kind<std::variant_alternative_t<I, Edit>>...};
}
constexpr auto kKindReaders = make_readers(std::make_index_sequence<std::variant_size_v<Edit>>());
}  // namespace

ParseResult<Edit> parse_dictionary_edit(const Value& v) {
    if (const json::Object* members = v.as_object()) {
        std::optional<std::size_t> op;
        for (const auto& [key, value] : *members) {
            if (key != "op") continue;
            if (op) return std::unexpected(json::duplicate_field_error("op"));
            auto index = read_op(value);
            if (!index) return std::unexpected(std::move(index.error()));
            op = *index;
        }
        if (!op) return std::unexpected(json::missing_field_error("op"));
        return kKindReaders[*op](v, {});
    }
    if (const json::Array* elements = v.as_array()) {
        if (elements->empty()) return std::unexpected(json::missing_field_error("op"));
        auto index = read_op(elements->front());
        if (!index) return std::unexpected(std::move(index.error()));
        return kKindReaders[*index](v, std::span<const Value>(*elements).subspan(1));
    }
    return std::unexpected(json::invalid_type_error(v, "a dictionary edit"));
}

ParseResult<std::vector<Edit>> content_edit_list(const Value& v) {
    return json::read_list<Edit>(v, parse_dictionary_edit);
}

}  // namespace zorvik::cmd
