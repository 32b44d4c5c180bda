#include "engine/library_commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "dictionary/apply_edit.h"
#include "dictionary/view.h"
#include "engine/ordered_work.h"
#include "history/history.h"
#include "history/notes.h"
#include "history/stats.h"
#include "recycle/recycle.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

namespace zorvik::engine {

namespace {

// The `dictionary` event: the file as it is now (read and parsed whole, up to 16 MiB), its view,
// and the loaded dictionary's summary. Touches no engine state, so it may run off the loop.
void build_and_emit_dictionary(const events::Emit& emit, const std::string& summary) {
    events::Dictionary e;
    e.path = dictionary::dictionary_path();
    // The front end is shown only what the loader would use.
    auto text = dictionary::read_dictionary_file(e.path);
    if (text)
        e.text = text->value_or("");
    else
        emit(events::Error{fmt::format("dictionary: {}", text.error().display())});
    e.summary = summary;
    e.view = dictionary::build_dictionary_view(e.text);
    emit(e);
}

using Loaded = std::shared_ptr<const dictionary::Dictionary>;

// The user's dictionary from its file; a file that cannot be used is an `error`.
Loaded load_reporting(const events::Emit& emit, const Logger& logger) {
    auto loaded = std::make_shared<const dictionary::Dictionary>(dictionary::load_dictionary(logger));
    if (!loaded->unreadable.empty())
        emit(events::Error{fmt::format("dictionary: {} \u2014 using builtin defaults", loaded->unreadable)});
    return loaded;
}

void install(EngineState& st, Loaded loaded) {
    st.prompt_line = dictionary::vocabulary_prompt_line(*loaded);
    st.dictionary = std::move(loaded);
}

// Work on the dictionary: given the dictionary as of the commands before it, it answers and gives
// the dictionary as of after it. Touches no engine state.
using DictionaryWork = std::function<Loaded(Loaded)>;

// Parsed within a few tens of milliseconds.
constexpr std::uintmax_t kDictionaryOnTheLoopBytes = 256 * 1024;
constexpr std::size_t kDictionaryEditsOnTheLoop = 100;

bool large_dictionary_file() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(dictionary::dictionary_path(), ec);
    return !ec && size > kDictionaryOnTheLoopBytes;
}

// Small work on a small file runs on the loop and answers before any later command. Anything
// larger (a 16 MiB file takes seconds to parse) goes to the dictionary's queue, and so does
// everything after it until the queue has handed back every result: `ping` is answered meanwhile.
void run_dictionary_work(EngineState& st, bool small, DictionaryWork work) {
    // With nothing queued the loop's dictionary is the latest; else the work before this one
    // leaves it on the worker.
    Loaded seed = queue_idle(st, Data::Dictionary) ? st.dictionary : nullptr;
    run_in_order(st, Data::Dictionary, small && !large_dictionary_file(),
                 [work = std::move(work), seed = std::move(seed), latest = st.dictionary_on_worker]() -> LoopStep {
                     Loaded next = work(seed ? seed : *latest);
                     *latest = next;
                     return [next](EngineState& loop) { install(loop, next); };
                 });
}

// A change of the file: the error line when nothing was written.
using DictionaryChange = std::function<std::optional<std::string>()>;

void change_dictionary(EngineState& st, bool small, DictionaryChange change) {
    run_dictionary_work(st, small,
                        [emit = st.emit, logger = st.logger, change = std::move(change)](Loaded current) -> Loaded {
                            if (auto refused = change()) {
                                emit(events::Error{std::move(*refused)});
                                return current;
                            }
                            Loaded loaded = load_reporting(emit, logger);
                            const std::string summary = dictionary::dictionary_summary(*loaded);
                            emit(events::Log{fmt::format("dictionary: saved, {}", summary)});
                            build_and_emit_dictionary(emit, summary);
                            return loaded;
                        });
}

}  // namespace

void load_user_dictionary(EngineState& st) { install(st, load_reporting(st.emit, st.logger)); }

void reload_user_dictionary(EngineState& st) {
    run_dictionary_work(st, true, [emit = st.emit, logger = st.logger](Loaded) {
        Loaded loaded = load_reporting(emit, logger);
        emit(events::Log{fmt::format("dictionary: {}", dictionary::dictionary_summary(*loaded))});
        return loaded;
    });
}

void set_dictionary(EngineState& st, const cmd::SetDictionary& c) {
    change_dictionary(st, c.text.size() <= kDictionaryOnTheLoopBytes, [text = c.text]() -> std::optional<std::string> {
        if (auto parsed = dictionary::parse_dictionary_text(text); !parsed)
            return fmt::format("dictionary: rejected, {}", parsed.error().render());
        if (auto written = dictionary::write_dictionary_file(dictionary::dictionary_path(), text); !written)
            return fmt::format("dictionary: {}", written.error().display());
        return std::nullopt;
    });
}

void edit_dictionary(EngineState& st, const cmd::EditDictionary& c) {
    change_dictionary(
        st, c.edits.size() <= kDictionaryEditsOnTheLoop, [edits = c.edits]() -> std::optional<std::string> {
            // A file that is there but cannot be read is not an empty dictionary:
            // editing it would replace the user's file.
            auto current = dictionary::read_dictionary_file(dictionary::dictionary_path());
            if (!current) return fmt::format("dictionary: {} \u2014 nothing written", current.error().display());
            auto next = dictionary::apply_edit(current->value_or(""), edits);
            if (!next) return fmt::format("dictionary: {}", next.error().display());
            if (auto written = dictionary::write_dictionary_file(dictionary::dictionary_path(), *next); !written)
                return fmt::format("dictionary: {}", written.error().display());
            return std::nullopt;
        });
}

constexpr std::string_view kNoTrash = "there is no Recycle Bin on this desktop, so nothing was deleted";

namespace {

// The history file and the notes: each command's work runs after the work of the commands (and
// the dictations' appends) before it, so an export never meets a later clear.
void history_work(EngineState& st, bool small, std::function<void()> work) {
    run_in_order(st, Data::HistoryAndNotes, small, [work = std::move(work)]() -> LoopStep {
        work();
        return {};
    });
}

void emit_history(const events::Emit& emit, std::uint64_t page) {
    events::History e;
    e.path = history::history_path().string();
    e.entries = history::read_recent_history(page);
    // A notes folder that cannot be read is said to be so, never shown as having no notes.
    const std::filesystem::path notes = history::notes_dir();
    auto listed = history::list_notes(notes, std::min<std::uint64_t>(page, 25));
    auto total = listed ? history::count_notes(notes) : Result<std::uint64_t>(std::unexpected(listed.error()));
    if (total) {
        e.notes = std::move(*listed);
        e.total_notes = *total;
    } else {
        emit(events::Error{fmt::format("history: {}", total.error().display())});
    }
    e.total_entries = history::history_entry_count();
    emit(e);
}

}  // namespace

void get_history(EngineState& st, const cmd::GetHistory& c) {
    history_work(st, true, [emit = st.emit, page = history::history_page_size(c.limit)] { emit_history(emit, page); });
}

// The file stays where it is, emptied: a cleared history cannot be brought back.
void clear_history(EngineState& st) {
    history_work(st, true, [emit = st.emit] {
        const std::filesystem::path path = history::history_path();
        if (auto cleared = history::clear_history_at(path))
            emit(events::Deleted{events::DeletedWhat::History, *cleared, 0, false, recycle::path_display_text(path)});
        else
            emit(events::Error{fmt::format("delete: {}", cleared.error().display())});
    });
}

void delete_note(EngineState& st, const cmd::DeleteNote& c) {
    history_work(st, true, [emit = st.emit, recycler = st.facilities.recycler, path = c.path] {
        if (!recycler) {
            emit(events::Error{fmt::format("delete: {}", kNoTrash)});
            return;
        }
        auto r = history::recycle_note(*recycler, history::notes_dir(), path);
        if (!r) {
            emit(events::Error{fmt::format("delete: {}", r.error().display())});
            return;
        }
        emit(events::Deleted{events::DeletedWhat::Note, 1, 0, r->recycled, r->path});
    });
}

void clear_all_notes(EngineState& st) {
    history_work(st, true, [emit = st.emit, recycler = st.facilities.recycler] {
        if (!recycler) {
            emit(events::Error{fmt::format("delete: {}", kNoTrash)});
            return;
        }
        const std::filesystem::path dir = history::notes_dir();
        auto s = history::clear_notes(*recycler, dir);
        if (!s) {
            emit(events::Error{fmt::format("delete: {}", s.error().display())});
            return;
        }
        for (const std::string& text : s->errors) emit(events::Error{fmt::format("delete: {}", text)});
        emit(events::Deleted{events::DeletedWhat::Notes, s->moved_count, s->failed_count,
                             s->moved_count == s->recycled_count, recycle::path_display_text(dir)});
    });
}

void emit_dictionary(EngineState& st) {
    run_dictionary_work(st, true, [emit = st.emit](Loaded current) {
        build_and_emit_dictionary(emit, dictionary::dictionary_summary(*current));
        return current;
    });
}

void get_note(EngineState& st, const cmd::GetNote& c) {
    history_work(st, true, [emit = st.emit, path = c.path] {
        if (auto note = history::load_note(history::notes_dir(), path))
            emit(events::NoteBody{std::move(*note)});
        else
            emit(events::Error{fmt::format("note: {}", note.error().display())});
    });
}

void save_note(EngineState& st, const cmd::SaveNote& c) {
    history_work(st, true, [emit = st.emit, path = c.path, text = c.text] {
        if (auto note = history::save_note(history::notes_dir(), path, text))
            emit(events::NoteSaved{std::move(*note)});
        else
            emit(events::Error{fmt::format("note: {}", note.error().display())});
    });
}

void get_stats(EngineState& st) {
    history_work(st, true, [emit = st.emit] {
        emit(events::Stats{history::history_stats(history::history_path(), history::notes_dir())});
    });
}

// Every note goes into the export: always off the loop, which keeps answering meanwhile.
void export_history(EngineState& st) {
    history_work(st, false, [emit = st.emit] {
        if (auto done = history::export_history(history::exports_dir(), history::history_path(), history::notes_dir()))
            emit(events::Exported{done->path, done->entries, done->notes});
        else
            emit(events::Error{fmt::format("export: {}", done.error().display())});
    });
}

void keep_in_history(EngineState& st, events::HistoryEntry entry) {
    history_work(st, true, [entry = std::move(entry), logger = st.logger] { history::append_history(entry, logger); });
}

}  // namespace zorvik::engine
