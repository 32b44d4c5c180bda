#include "engine/library_commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "dictionary/apply_edit.h"
#include "dictionary/view.h"
#include "engine/jobs.h"
#include "history/history.h"
#include "history/notes.h"
#include "history/stats.h"
#include "recycle/recycle.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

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

// Loads the dictionary again after a write and reports it.
void reload_dictionary(EngineState& st) {
    load_user_dictionary(st);
    st.log(fmt::format("dictionary: saved, {}", dictionary::dictionary_summary(*st.dictionary)));
    build_and_emit_dictionary(st.emit, dictionary::dictionary_summary(*st.dictionary));
}

// Parsed within a few tens of milliseconds.
constexpr std::uintmax_t kDictionaryOnTheLoopBytes = 256 * 1024;

// One worker builds the events `get_dictionary` asks for, in the order asked: a large dictionary
// takes seconds to parse, and `ping` is answered meanwhile.
void post_dictionary_job(std::function<void()> job) {
    static Sender<std::function<void()>> jobs = [] {
        auto [tx, rx] = make_channel<std::function<void()>>();
        auto queue = std::make_shared<Receiver<std::function<void()>>>(std::move(rx));
        auto started = spawn_detached([queue] {
            while (auto next = queue->recv()) (*next)();
        });
        return started ? std::move(tx) : Sender<std::function<void()>>{};
    }();
    if (!jobs.send(job)) job();
}

}  // namespace

void load_user_dictionary(EngineState& st) {
    st.dictionary = std::make_shared<const dictionary::Dictionary>(dictionary::load_dictionary(st.logger));
    st.prompt_line = dictionary::vocabulary_prompt_line(*st.dictionary);
    if (!st.dictionary->unreadable.empty())
        st.error(fmt::format("dictionary: {} \u2014 using builtin defaults", st.dictionary->unreadable));
}

void set_dictionary(EngineState& st, const cmd::SetDictionary& c) {
    if (auto parsed = dictionary::parse_dictionary_text(c.text); !parsed) {
        st.error(fmt::format("dictionary: rejected, {}", parsed.error().render()));
        return;
    }
    if (auto written = dictionary::write_dictionary_file(dictionary::dictionary_path(), c.text); !written) {
        st.error(fmt::format("dictionary: {}", written.error().display()));
        return;
    }
    reload_dictionary(st);
}

void edit_dictionary(EngineState& st, const cmd::EditDictionary& c) {
    // A file that is there but cannot be read is not an empty dictionary: editing it would
    // replace the user's file.
    auto current = dictionary::read_dictionary_file(dictionary::dictionary_path());
    if (!current) {
        st.error(fmt::format("dictionary: {} \u2014 nothing written", current.error().display()));
        return;
    }
    auto next = dictionary::apply_edit(current->value_or(""), c.edits);
    if (!next) {
        st.error(fmt::format("dictionary: {}", next.error().display()));
        return;
    }
    if (auto written = dictionary::write_dictionary_file(dictionary::dictionary_path(), *next); !written) {
        st.error(fmt::format("dictionary: {}", written.error().display()));
        return;
    }
    reload_dictionary(st);
}

constexpr std::string_view kNoTrash = "there is no Recycle Bin on this desktop, so nothing was deleted";

void get_history(EngineState& st, const cmd::GetHistory& c) {
    const std::uint64_t page = history::history_page_size(c.limit);
    events::History e;
    e.path = history::history_path().string();
    e.entries = history::read_recent_history(page);
    e.notes = history::list_notes(history::notes_dir(), std::min<std::uint64_t>(page, 25));
    e.total_entries = history::history_entry_count();
    e.total_notes = history::count_notes(history::notes_dir());
    st.emit(e);
}

// The history file goes to the Recycle Bin whole and an empty one takes its place, so a
// cleared history can still be brought back.
void clear_history_to_trash(EngineState& st) {
    const std::filesystem::path path = history::history_path();
    const std::uint64_t count = history::history_entry_count_at(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        st.emit(events::Deleted{events::DeletedWhat::History, 0, 0, false, recycle::path_display_text(path)});
        return;
    }
    if (!st.facilities.recycler) {
        st.error(fmt::format("delete: {}", kNoTrash));
        return;
    }
    auto moved = recycle::recycle_path(*st.facilities.recycler, path);
    if (!moved) {
        st.error(fmt::format("delete: {}", moved.error().display()));
        return;
    }
    if (auto emptied = write_file_atomic(path, ""); !emptied)
        st.logger(fmt::format("history: could not recreate {} ({})", display_path(path), emptied.error().display()));
    st.emit(events::Deleted{events::DeletedWhat::History, count, 0, *moved, recycle::path_display_text(path)});
}

void delete_note(EngineState& st, const cmd::DeleteNote& c) {
    if (!st.facilities.recycler) {
        st.error(fmt::format("delete: {}", kNoTrash));
        return;
    }
    auto r = history::recycle_note(*st.facilities.recycler, history::notes_dir(), c.path);
    if (!r) {
        st.error(fmt::format("delete: {}", r.error().display()));
        return;
    }
    st.emit(events::Deleted{events::DeletedWhat::Note, 1, 0, r->recycled, r->path});
}

void clear_all_notes(EngineState& st) {
    if (!st.facilities.recycler) {
        st.error(fmt::format("delete: {}", kNoTrash));
        return;
    }
    const history::ClearNotesSummary s = history::clear_notes(*st.facilities.recycler, history::notes_dir());
    for (const std::string& text : s.errors) st.error(fmt::format("delete: {}", text));
    st.emit(events::Deleted{events::DeletedWhat::Notes, s.moved_count, s.failed_count,
                            s.moved_count == s.recycled_count, recycle::path_display_text(history::notes_dir())});
}

void emit_dictionary(EngineState& st) {
    std::string summary = dictionary::dictionary_summary(*st.dictionary);
    // A dictionary of ordinary size answers at once, before any later command's answer; a large
    // one (it may be 16 MiB, seconds to parse) is answered off the loop, which keeps answering.
    std::error_code ec;
    const auto size = std::filesystem::file_size(dictionary::dictionary_path(), ec);
    if (ec || size <= kDictionaryOnTheLoopBytes) return build_and_emit_dictionary(st.emit, summary);
    post_dictionary_job([emit = st.emit, summary = std::move(summary), job = begin_job(st)] {
        build_and_emit_dictionary(emit, summary);
    });
}

void get_note(EngineState& st, const cmd::GetNote& c) {
    if (auto note = history::load_note(history::notes_dir(), c.path))
        st.emit(events::NoteBody{std::move(*note)});
    else
        st.error(fmt::format("note: {}", note.error().display()));
}

void save_note(EngineState& st, const cmd::SaveNote& c) {
    if (auto note = history::save_note(history::notes_dir(), c.path, c.text))
        st.emit(events::NoteSaved{std::move(*note)});
    else
        st.error(fmt::format("note: {}", note.error().display()));
}

void get_stats(EngineState& st) {
    st.emit(events::Stats{history::history_stats(history::history_path(), history::notes_dir())});
}

void export_history(EngineState& st) {
    if (auto done = history::export_history(history::exports_dir(), history::history_path(), history::notes_dir()))
        st.emit(events::Exported{done->path, done->entries, done->notes});
    else
        st.error(fmt::format("export: {}", done.error().display()));
}

}  // namespace zorvik::engine
