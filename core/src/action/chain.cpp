#include "action/chain.h"

#include <fmt/format.h>

#include "action/command.h"
#include "action/output.h"
#include "uia/image_text.h"
#include "zorvik/common/text.h"

namespace zorvik::action {

namespace {

constexpr std::string_view kNeedsCleanup = "needs the cleanup endpoint or a local model in Settings → Cleanup";

}  // namespace

Result<std::string> ContextSteps::ocr(const StepContext& ctx) {
    if (!ctx.captures_dir) return failf("{} is not set, so the captures folder is unknown", "USERPROFILE");
    Result<std::string> text = fail("");
    if (ctx.ocr) {
        auto image = uia::read_clipboard_image(ctx.clipboard.get(), *ctx.captures_dir);
        if (!image) return fail(image.error().display());
        text = uia::image_text(*ctx.ocr, *image);
    } else {
        text = uia::ocr_text(ctx.clipboard.get(), *ctx.captures_dir);
    }
    if (!text) return fail(text.error().display());
    return std::string(trim(*text));
}

Result<std::string> ContextSteps::translate(const StepContext& ctx, std::string_view text,
                                            const std::optional<std::string>& language) {
    if (!ctx.text || !ctx.text->translate) return fail(std::string(kNeedsCleanup));
    auto out = ctx.text->translate(text, language ? *language : ctx.translate_language, ctx.terms);
    if (!out) return fail(out.error().display());
    return out;
}

Result<std::string> ContextSteps::summarize(const StepContext& ctx, std::string_view text) {
    if (!ctx.text || !ctx.text->summarize) return fail(std::string(kNeedsCleanup));
    auto out = ctx.text->summarize(text);
    if (!out) return fail(out.error().display());
    return out;
}

Result<std::string> ContextSteps::prompt(const StepContext& ctx, std::string_view instruction, std::string_view text) {
    if (!ctx.text || !ctx.text->prompt) return fail(std::string(kNeedsCleanup));
    auto out = ctx.text->prompt(instruction, text);
    if (!out) return fail(out.error().display());
    return out;
}

Result<std::string> ContextSteps::webhook(const StepContext& ctx, std::string_view integration, std::string_view text) {
    if (!ctx.deliveries) return failf("no integration named {}", debug_quoted(integration));
    if (Status queued =
            ctx.deliveries->queue_by_name(integration, integrations::payload_with_text(ctx.payload, std::string(text)));
        !queued)
        return std::unexpected(queued.error());
    return std::string(text);
}

Result<std::string> ContextSteps::command(const StepContext& ctx, const Step& step, std::string_view text) {
    const CommandSpec spec{step.command, step.args, true, step.timeout_ms};
    CommandOutcome outcome =
        run_command_button(spec, integrations::payload_with_text(ctx.payload, std::string(text)), ctx.programs);
    if (auto* f = std::get_if<CommandFailed>(&outcome)) return fail(f->detail);
    if (auto* o = std::get_if<CommandOutput>(&outcome)) return o->text;
    return std::string();
}

RunEnd run_chain(const events::Emit& emit, const Action& a, const StepContext& ctx, StepRunner& steps) {
    std::optional<std::string> current;
    switch (a.input) {
        case InputSource::Selection:
            if (is_blank(ctx.payload.text)) return {false, "nothing to work on — the selection is empty"};
            current = ctx.payload.text;
            break;
        case InputSource::Clipboard: {
            if (!ctx.clipboard) return {false, "could not read the clipboard (no clipboard on this desktop)"};
            auto got = ctx.clipboard->get_text();
            if (!got) return {false, fmt::format("could not read the clipboard ({})", got.error().display())};
            if (!*got || is_blank(**got)) return {false, "nothing to work on — the clipboard is empty"};
            current = std::move(**got);
            break;
        }
        case InputSource::Image: break;
    }
    const std::size_t n = a.steps.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Step& step = a.steps[i];
        const std::string_view word = config::step_kind_name(step.kind);
        emit(events::ActionRun{a.id, events::ActionOutcome::Started, fmt::format("step {}/{}: {}", i + 1, n, word)});
        const std::string label = fmt::format("step {}/{} ({})", i + 1, n, word);
        if (step.kind != StepKind::Ocr && !current) return {false, fmt::format("{}: has no text to work on", label)};
        Result<std::string> result = fail("");
        switch (step.kind) {
            case StepKind::Ocr: result = steps.ocr(ctx); break;
            case StepKind::Translate: result = steps.translate(ctx, *current, step.language); break;
            case StepKind::Summarize: result = steps.summarize(ctx, *current); break;
            case StepKind::Prompt: result = steps.prompt(ctx, step.text, *current); break;
            case StepKind::Webhook: result = steps.webhook(ctx, step.text, *current); break;
            case StepKind::Command: result = steps.command(ctx, step, *current); break;
        }
        if (!result) return {false, fmt::format("{}: {}", label, result.error().display())};
        if (is_blank(*result)) return {false, fmt::format("{}: returned nothing", label)};
        current = std::move(*result);
    }
    return route_output(a.stdout_route, current.value_or(""), "finished", ctx.output);
}

}  // namespace zorvik::action
