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
// larger (a 16 MiB file takes seconds to parse) goes to one worker, which keeps the commands'
// order, and so does everything after it until the worker has handed back every result: `ping`
// is answered meanwhile.
void run_dictionary_work(EngineState& st, bool small, DictionaryWork work) {
    if (!st.main_sender || (small && st.dictionary_jobs == 0 && !large_dictionary_file())) {
        install(st, work(st.dictionary));
        return;
    }
    // Only the worker's thread reads or writes `latest`: the dictionary after its last job.
    struct Worker {
        Sender<std::function<void()>> jobs;
        std::shared_ptr<Loaded> latest = std::make_shared<Loaded>();
    };
    static const Worker worker = [] {
        auto [tx, rx] = make_channel<std::function<void()>>();
        auto queue = std::make_shared<Receiver<std::function<void()>>>(std::move(rx));
        auto started = spawn_detached([queue] {
            while (auto next = queue->recv()) (*next)();
        });
        return Worker{started ? std::move(tx) : Sender<std::function<void()>>{}};
    }();
    // With nothing on the worker the loop's dictionary is the latest; else the job before this one
    // leaves it.
    Loaded seed = st.dictionary_jobs == 0 ? st.dictionary : nullptr;
    auto job = [work = std::move(work), seed = std::move(seed), latest = worker.latest, main = st.main_sender,
                ticket = begin_job(st)] {
        *latest = work(seed ? seed : *latest);
        main.send(DictionaryDone{*latest});
    };
    if (!worker.jobs.send(job)) {
        install(st, work(st.dictionary));
        return;
    }
    ++st.dictionary_jobs;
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

void handle_dictionary_done(EngineState& st, DictionaryDone done) {
    if (st.dictionary_jobs > 0) --st.dictionary_jobs;
    if (done.dictionary) install(st, std::move(done.dictionary));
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
    run_dictionary_work(st, true, [emit = st.emit](Loaded current) {
        build_and_emit_dictionary(emit, dictionary::dictionary_summary(*current));
        return current;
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

// Every note goes into the export: off the loop, which keeps answering meanwhile.
void export_history(EngineState& st) {
    auto started = spawn_detached([emit = st.emit, job = begin_job(st)] {
        if (auto done = history::export_history(history::exports_dir(), history::history_path(), history::notes_dir()))
            emit(events::Exported{done->path, done->entries, done->notes});
        else
            emit(events::Error{fmt::format("export: {}", done.error().display())});
    });
    if (!started) st.error(fmt::format("export: {}", started.error().display()));
}

}  // namespace zorvik::engine
