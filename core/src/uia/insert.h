#pragma once
// Insertion by clipboard paste: the text goes on the clipboard, Ctrl+V goes to the focused
// application, and what the user had on the clipboard (text, image, files, …) comes back a
// little later.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/input.h"

namespace zorvik::uia {

enum class ChordKey { V, C };

// The refusal of a paste into a password field (the secure-input kind of blocked insertion).
inline constexpr std::string_view kSecureInputRefusal =
    "the focused field is a password field, so nothing was pasted into it";
bool is_secure_input_refusal(const Error& e);

// `text` as it goes in at the caret: with one space before it when the character before the
// caret is known and not white space and the text starts with a letter, a digit or "!" (a note
// that opens with an image reference), so that what is pasted does not run into what is there.
// Unknown (nothing read) leaves the text as it is.
std::string spaced_for_caret(std::string_view text, const std::optional<std::string>& before_caret);

struct InsertTiming {
    std::chrono::milliseconds before_chord{25};  // lets the target see the new clipboard
    std::chrono::milliseconds after_key{8};      // after each chord event
    std::chrono::milliseconds restore_after{600};
    std::chrono::milliseconds copy_wait{200};  // between the copy chord and reading the clipboard
};

class Inserter {
public:
    // With `access`, a paste into a field the toolkit marks as secret is refused before the
    // clipboard is touched; without it (or when the focused program does not answer in
    // time) every paste goes ahead. `log` hears once that a clipboard too large to keep whole
    // keeps only its text.
    Inserter(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Input> input,
             InsertTiming timing = {}, std::shared_ptr<platform::Accessibility> access = nullptr,
             Logger log = quiet_logger());
    ~Inserter();  // a pending restore is done at once
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Returns after the chord; the earlier clipboard content is restored later. A password field
    // gives `kSecureInputRefusal` and leaves the clipboard as it was.
    Status set_clipboard_and_paste(std::string_view text);
    // Left Control down, the letter down and up, Control up.
    Status send_paste_chord(ChordKey key);
    // Puts `saved` back once the restore delay has passed, unless something else took the
    // clipboard after the write named by `mark`.
    void spawn_clipboard_restore(std::optional<platform::ClipboardSnapshot> saved, std::uint64_t mark);

    // Copies the focused application's selection with Ctrl+C and reads it off the clipboard.
    // The user's earlier clipboard content goes back at once on every path (copied, nothing
    // copied, a read that timed out, a chord that failed). Nothing when the copy gave no
    // text that is not blank; an error only when the chord could not be sent.
    Result<std::optional<std::string>> copy_selection();

    bool restore_pending() const;

    // Waits for a paste or copy under way to finish its chord, then refuses every later one
    // with "the engine is stopping": a process that ends mid-chord would leave Control held.
    void close();

private:
    struct Pending {
        platform::ClipboardSnapshot saved;
        std::uint64_t mark = 0;
        std::chrono::steady_clock::time_point due;
    };
    Status chord_locked(ChordKey key);
    std::optional<platform::ClipboardSnapshot> saved_content_locked();
    void restorer();

    std::shared_ptr<platform::Clipboard> clipboard_;
    std::shared_ptr<platform::Input> input_;
    InsertTiming timing_;
    std::shared_ptr<platform::Accessibility> access_;
    Logger log_;
    bool told_too_large_ = false;
    // One restore at a time: a paste holds the lock from its clipboard write to the end of
    // its chord, so a restore can never land between the two.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<Pending> pending_;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace zorvik::uia
