#include "engine/transform_commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "config/accessors.h"
#include "engine/dictation.h"
#include "integrations/webhook.h"
#include "transform/transform.h"
#include "uia/selection.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::engine {

namespace {

// The delivery id: the UTC time without its "Z", with "-" for ":" (safe in file names).
std::string translation_id(std::string_view now) {
    std::string id(now);
    if (id.ends_with('Z')) id.pop_back();
    std::ranges::replace(id, ':', '-');
    return id;
}

}  // namespace

void on_insert_text(EngineState& st, const cmd::InsertText& c) {
    const std::string_view text = c.text;
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) {
        st.error("insert: nothing to insert");
        return;
    }
    if (const std::size_t n = char_count(trimmed); n > kInsertTextLimit) {
        st.error(fmt::format("insert: {} characters is more than the {} this will paste", n, kInsertTextLimit));
        return;
    }
    Status pasted = st.facilities.inserter ? st.facilities.inserter->set_clipboard_and_paste(trimmed)
                                           : Status(fail(st.facilities.no_inserter));
    if (!pasted) {
        st.error(fmt::format("insert: paste failed ({})", pasted.error().display()));
        report_insert_blocked(st.emit, pasted.error());
    }
}

void on_translate(EngineState& st) {
    if (!st.cleanup_client) {
        st.error("translate: needs the cleanup endpoint in Settings \u2192 Cleanup");
        return;
    }
    const std::string selected =
        uia::selection_text(st.facilities.uia.get(), st.facilities.inserter.get(), kTranslateLimit + 1, st.logger);
    const std::string original(trim(selected));
    if (original.empty()) {
        st.error("translate: nothing is selected");
        return;
    }
    const std::size_t n = char_count(original);
    // The read stops at one past the limit, so a selection that filled it may have been cut
    // even when trimming brings it under: never translate a part as if it were the whole.
    if (n > kTranslateLimit || char_count(selected) > kTranslateLimit) {
        st.error(fmt::format("translate: the selection is over {} characters \u2014 select less", kTranslateLimit));
        return;
    }
    const std::string language = config::effective_translate_language(st.config);
    st.log(fmt::format("translate: {} characters into {}\u2026", n, language));
    static const dictionary::Dictionary kNoDictionary;
    auto translated = transform::translate_from_settings(*st.cleanup_client, original, language,
                                                         st.dictionary ? *st.dictionary : kNoDictionary);
    if (!translated) {
        st.error(fmt::format("translate: {}", translated.error().display()));
        return;
    }
    const std::string text(trim(*translated));
    if (text.empty()) {
        st.error("translate: the model returned nothing");
        return;
    }
    if (st.deliveries) {
        const std::string now = utc_now_iso();
        st.deliveries->queue_for_subscribers(integrations::IntegrationEvent{
            .event = "translation",
            .id = translation_id(now),
            .created_at = now,
            .duration_ms = 0,
            .app = "",
            .title = language,
            .text = text,
            .markdown = text,
            .references = {integrations::EventReference{.kind = "text", .path = "", .text = original, .t = 0}},
        });
    }
    st.emit(events::Translation{original, text, language});
}

void on_palette_dismiss(EngineState& st) {
    hotkey::listener_reset_palette(st.listener);
    st.emit(events::Palette{false, false});
}

}  // namespace zorvik::engine
