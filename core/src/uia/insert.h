#pragma once
// Insertion by clipboard paste: the text goes on the clipboard, Ctrl+V goes to the focused
// application, and the user's earlier clipboard text comes back a little later.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zorvik/common/result.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/input.h"

namespace zorvik {

enum class ChordKey { V, C };

struct InsertTiming {
    std::chrono::milliseconds before_chord{25};  // lets the target see the new clipboard
    std::chrono::milliseconds after_key{8};      // after each chord event
    std::chrono::milliseconds restore_after{600};
};

class Inserter {
public:
    Inserter(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Input> input,
             InsertTiming timing = {});
    ~Inserter();  // a pending restore is done at once
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Returns after the chord; the earlier clipboard text is restored later.
    Status set_clipboard_and_paste(std::string_view text);
    // Left Control down, the letter down and up, Control up.
    Status send_paste_chord(ChordKey key);
    // Puts `saved` back once the restore delay has passed, unless something else took the
    // clipboard after the write named by `mark`.
    void spawn_clipboard_restore(std::optional<std::string> saved, std::uint64_t mark);

    bool restore_pending() const;

private:
    struct Pending {
        std::string saved;
        std::uint64_t mark = 0;
        std::chrono::steady_clock::time_point due;
    };
    Status chord_locked(ChordKey key);
    void restorer();

    std::shared_ptr<platform::Clipboard> clipboard_;
    std::shared_ptr<platform::Input> input_;
    InsertTiming timing_;
    // One restore at a time: a paste holds the lock from its clipboard write to the end of
    // its chord, so a restore can never land between the two.
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zorvik
