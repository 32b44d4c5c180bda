#include "engine/library_commands.h"

#include <fmt/format.h>

#include "dictionary/apply_edit.h"
#include "dictionary/view.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

namespace zorvik::engine {

namespace {

std::string read_dictionary_text() {
    auto text = read_file(dictionary_path());
    if (!text || !is_valid_utf8(*text)) return {};
    return std::move(*text);
}

// Loads the dictionary again after a write and reports it.
void reload_dictionary(EngineState& st) {
    st.dictionary = std::make_shared<const Dictionary>(load_dictionary(st.logger));
    st.prompt_line = vocabulary_prompt_line(*st.dictionary);
    st.log(fmt::format("dictionary: saved, {}", dictionary_summary(*st.dictionary)));
    emit_dictionary(st);
}

void set_dictionary(EngineState& st, const cmd::SetDictionary& c) {
    if (auto parsed = parse_dictionary_text(c.text); !parsed) {
        st.error(fmt::format("dictionary: rejected, {}", parsed.error().render()));
        return;
    }
    if (auto written = write_dictionary_file(dictionary_path(), c.text); !written) {
        st.error(fmt::format("dictionary: {}", written.error().display()));
        return;
    }
    reload_dictionary(st);
}

void edit_dictionary(EngineState& st, const cmd::EditDictionary& c) {
    auto next = apply_edit(read_dictionary_text(), c.edits);
    if (!next) {
        st.error(fmt::format("dictionary: {}", next.error().display()));
        return;
    }
    if (auto written = write_dictionary_file(dictionary_path(), *next); !written) {
        st.error(fmt::format("dictionary: {}", written.error().display()));
        return;
    }
    reload_dictionary(st);
}

}  // namespace

void emit_dictionary(EngineState& st) {
    events::Dictionary e;
    e.path = dictionary_path();
    e.text = read_dictionary_text();
    e.summary = dictionary_summary(*st.dictionary);
    e.view = build_dictionary_view(e.text);
    st.emit(e);
}

bool handle_library_command(EngineState& st, Command& cmd) {
    if (std::holds_alternative<cmd::GetDictionary>(cmd)) {
        emit_dictionary(st);
    } else if (auto* set = std::get_if<cmd::SetDictionary>(&cmd)) {
        set_dictionary(st, *set);
    } else if (auto* edit = std::get_if<cmd::EditDictionary>(&cmd)) {
        edit_dictionary(st, *edit);
    } else {
        return false;
    }
    return true;
}

}  // namespace zorvik::engine
