#include "dictionary/file_config.h"

#include <array>

#include "zorvik/common/toml_read.h"

namespace zorvik::dictionary {
namespace {

using toml::Read;

constexpr std::array<std::string_view, 5> kFileConfigFields{"vocabulary", "replacements", "extra_fillers",
                                                            "include_defaults", "packs"};
constexpr std::array<std::string_view, 3> kUserPackFields{"title", "description", "vocabulary"};
constexpr std::array<std::string_view, 2> kReplacementFields{"from", "to"};
constexpr std::array<std::size_t, 2> kReplacementRequired{0, 1};
constexpr std::array<std::size_t, 1> kUserPackRequired{2};

Read<Replacement> read_replacement(const toml::Value& v) {
    static const toml::RecordShape shape{
        .type_name = "Replacement",
        .fields = kReplacementFields,
        .refuse_unknown = true,
        .required = kReplacementRequired,
        .expecting = "struct Replacement with 2 elements",
    };
    Replacement r;
    auto ok = toml::read_record(v, shape, [&](std::size_t field, const toml::Value& value) -> Read<void> {
        auto text = toml::read_string(value);
        if (!text) return std::unexpected(std::move(text.error()));
        (field == 0 ? r.from : r.to) = std::move(*text);
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return r;
}

// Parses the whole document and reads its root table; the text rides along on failure so
// the report can quote the line.
template <typename T, typename F>
Read<T> read_document(std::string_view text, F&& read_root) {
    auto doc = toml::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    Read<T> r = read_root(doc->root);
    if (!r) r.error().set_input(text);
    return r;
}

}  // namespace

Read<FileConfig> deserialize_file_config(std::string_view text) {
    return read_document<FileConfig>(text, [](const toml::Value& root) -> Read<FileConfig> {
        static const toml::RecordShape shape{
            .type_name = "FileConfig", .fields = kFileConfigFields, .refuse_unknown = true};
        FileConfig file;
        auto ok = toml::read_record(root, shape, [&](std::size_t field, const toml::Value& v) -> Read<void> {
            switch (field) {
                case 0: {
                    auto r = toml::read_string_list(v);
                    if (!r) return std::unexpected(std::move(r.error()));
                    file.vocabulary = std::move(*r);
                    return {};
                }
                case 1: {
                    auto r = toml::read_list<Replacement>(v, read_replacement);
                    if (!r) return std::unexpected(std::move(r.error()));
                    file.replacements = std::move(*r);
                    return {};
                }
                case 2: {
                    auto r = toml::read_string_list(v);
                    if (!r) return std::unexpected(std::move(r.error()));
                    file.extra_fillers = std::move(*r);
                    return {};
                }
                case 3: {
                    auto r = toml::read_bool(v);
                    if (!r) return std::unexpected(std::move(r.error()));
                    file.include_defaults = *r;
                    return {};
                }
                default: {
                    auto r = toml::read_string_list(v);
                    if (!r) return std::unexpected(std::move(r.error()));
                    file.packs = std::move(*r);
                    return {};
                }
            }
        });
        if (!ok) return std::unexpected(std::move(ok.error()));
        return file;
    });
}

Read<UserPackFile> deserialize_user_pack_file(std::string_view text) {
    return read_document<UserPackFile>(text, [](const toml::Value& root) -> Read<UserPackFile> {
        static const toml::RecordShape shape{.type_name = "UserPackFile",
                                             .fields = kUserPackFields,
                                             .refuse_unknown = true,
                                             .required = kUserPackRequired};
        UserPackFile pack;
        auto ok = toml::read_record(root, shape, [&](std::size_t field, const toml::Value& v) -> Read<void> {
            if (field == 2) {
                auto r = toml::read_string_list(v);
                if (!r) return std::unexpected(std::move(r.error()));
                pack.vocabulary = std::move(*r);
                return {};
            }
            auto r = toml::read_string(v);
            if (!r) return std::unexpected(std::move(r.error()));
            (field == 0 ? pack.title : pack.description) = std::move(*r);
            return {};
        });
        if (!ok) return std::unexpected(std::move(ok.error()));
        return pack;
    });
}

}  // namespace zorvik::dictionary
