#include "uia/insert.h"

#include <fmt/format.h>

#include <array>

#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"

namespace zorvik::uia {

using platform::KeyEvent;

namespace {

constexpr std::string_view kStoppingRefusal = "the engine is stopping";

// One read of the focused control; a slow answer must not hold up the paste for long.
constexpr std::chrono::milliseconds kSecretCheckBudget{300};

}  // namespace

bool is_secure_input_refusal(const Error& e) { return e.cause() == nullptr && e.message() == kSecureInputRefusal; }

std::string spaced_for_caret(std::string_view text, const std::optional<std::string>& before_caret) {
    if (!before_caret || before_caret->empty() || text.empty()) return std::string(text);
    char32_t last = 0;
    for (std::size_t i = 0; i < before_caret->size();) last = next_scalar(*before_caret, i);
    std::size_t at = 0;
    const char32_t first = next_scalar(text, at);
    if (chars::is_white_space(last) || !(chars::is_alphanumeric(first) || first == U'!')) return std::string(text);
    std::string spaced(1, ' ');
    spaced += text;
    return spaced;
}

Inserter::Inserter(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Input> input,
                   InsertTiming timing, std::shared_ptr<platform::Accessibility> access, Logger log)
    : clipboard_(std::move(clipboard)),
      input_(std::move(input)),
      timing_(timing),
      access_(std::move(access)),
      log_(std::move(log)) {
    thread_ = std::thread([this] { restorer(); });
}

Inserter::~Inserter() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Inserter::close() {
    std::lock_guard lk(mu_);
    closed_ = true;
}

bool Inserter::restore_pending() const {
    std::lock_guard lk(mu_);
    return pending_.has_value();
}

Status Inserter::set_clipboard_and_paste(std::string_view text) {
    if (access_) {
        platform::ReadLimits limits;
        limits.budget = kSecretCheckBudget;
        limits.details = false;
        const auto focused = access_->focused(limits);
        if (focused && *focused && (*focused)->secret) return fail(std::string(kSecureInputRefusal));
    }
    std::unique_lock lk(mu_);
    if (closed_) return fail(std::string(kStoppingRefusal));
    std::optional<platform::ClipboardSnapshot> saved = saved_content_locked();
    auto mark = clipboard_->set_text(text);
    if (!mark) return std::unexpected(Error("failed to set clipboard", mark.error()));
    pending_.reset();  // the clipboard holds the new text now; its restore is rescheduled below
    std::this_thread::sleep_for(timing_.before_chord);
    if (auto chord = chord_locked(ChordKey::V); !chord) return chord;  // the text stays for a manual paste
    lk.unlock();
    spawn_clipboard_restore(std::move(saved), *mark);
    return {};
}

std::optional<platform::ClipboardSnapshot> Inserter::saved_content_locked() {
    // While an earlier paste's restore waits and the clipboard still holds that paste's
    // text, the user's content is the one that restore keeps; reading now would save ours.
    if (pending_ && clipboard_->holds(pending_->mark)) return pending_->saved;
    auto current = clipboard_->snapshot();
    if (!current || !*current) return std::nullopt;
    if ((*current)->too_large && !told_too_large_) {
        told_too_large_ = true;
        log_(
            fmt::format("clipboard: what is on the clipboard is larger than {} MiB, so only its text is put back "
                        "after a paste or a copy",
                        platform::clipboard_snapshot_limit >> 20));
    }
    if ((*current)->formats.empty()) return std::nullopt;
    return std::move(**current);
}

Result<std::optional<std::string>> Inserter::copy_selection() {
    std::lock_guard lk(mu_);
    if (closed_) return fail(std::string(kStoppingRefusal));
    std::optional<platform::ClipboardSnapshot> saved = saved_content_locked();
    pending_.reset();  // what it would put back is `saved`, put back below
    // Blanked so that a copy that gives nothing is not mistaken for the old text.
    if (saved) (void)clipboard_->set_text("");
    // Back at once on every path: the copied text has been read, nobody else waits for it.
    // With nothing saved only our own copy is taken off again.
    auto put_back = [&](bool copied_anything) {
        if (saved)
            (void)clipboard_->restore(*saved);
        else if (copied_anything)
            (void)clipboard_->set_text("");
    };
    Status chord = chord_locked(ChordKey::C);
    if (chord) std::this_thread::sleep_for(timing_.copy_wait);
    auto got = clipboard_->get_text();
    put_back(!got || (*got && !(*got)->empty()));
    std::optional<std::string> copied;
    if (got && *got && !trim(**got).empty()) copied = std::move(**got);
    if (!chord) return std::unexpected(std::move(chord.error()));
    return copied;
}

Status Inserter::send_paste_chord(ChordKey key) {
    std::lock_guard lk(mu_);
    if (closed_) return fail(std::string(kStoppingRefusal));
    return chord_locked(key);
}

Status Inserter::chord_locked(ChordKey key) {
    const std::uint16_t letter = key == ChordKey::V ? 0x56 : 0x43;
    const std::array<KeyEvent, 4> events{{
        {KeyEvent::Kind::Virtual, platform::vk_lcontrol, false},
        {KeyEvent::Kind::Virtual, letter, false},
        {KeyEvent::Kind::Virtual, letter, true},
        {KeyEvent::Kind::Virtual, platform::vk_lcontrol, true},
    }};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto sent = input_->send(std::span(&events[i], 1));
        if (sent.delivered != 1) {
            // Never leave Control (or the letter) held down for the user's next key press.
            if (i == 2) input_->send(std::span(&events[2], 1));
            if (i >= 1) input_->send(std::span(&events[3], 1));
            return failf("Ctrl chord failed: {}", sent.failure);
        }
        std::this_thread::sleep_for(timing_.after_key);
    }
    return {};
}

void Inserter::spawn_clipboard_restore(std::optional<platform::ClipboardSnapshot> saved, std::uint64_t mark) {
    if (!saved) return;
    {
        std::lock_guard lk(mu_);
        pending_ = Pending{std::move(*saved), mark, std::chrono::steady_clock::now() + timing_.restore_after};
    }
    cv_.notify_all();
}

void Inserter::restorer() {
    std::unique_lock lk(mu_);
    for (;;) {
        if (stopping_) break;
        if (!pending_) {
            cv_.wait(lk);
            continue;
        }
        const auto due = pending_->due;
        if (cv_.wait_until(lk, due) == std::cv_status::no_timeout && !stopping_) continue;
        if (pending_ && (stopping_ || std::chrono::steady_clock::now() >= pending_->due)) {
            // Only over our own text: something the user copied since then stays.
            if (clipboard_->holds(pending_->mark)) (void)clipboard_->restore(pending_->saved);
            pending_.reset();
        }
    }
    if (pending_ && clipboard_->holds(pending_->mark)) (void)clipboard_->restore(pending_->saved);
    pending_.reset();
}

}  // namespace zorvik::uia
