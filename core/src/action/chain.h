#pragma once
// Chains of steps: one text passed through the steps in order, then delivered by the route.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/action.h"
#include "events/emit.h"

namespace zorvik::action {

// The six step bodies. Each returns its text or its error text.
class StepRunner {
public:
    virtual ~StepRunner() = default;
    virtual Result<std::string> ocr(const StepContext& ctx) = 0;
    virtual Result<std::string> translate(const StepContext& ctx, std::string_view text,
                                          const std::optional<std::string>& language) = 0;
    virtual Result<std::string> summarize(const StepContext& ctx, std::string_view text) = 0;
    virtual Result<std::string> prompt(const StepContext& ctx, std::string_view instruction, std::string_view text) = 0;
    virtual Result<std::string> webhook(const StepContext& ctx, std::string_view integration,
                                        std::string_view text) = 0;
    virtual Result<std::string> command(const StepContext& ctx, const Step& step, std::string_view text) = 0;
};

// The bodies over the context's facilities: text recognition, the text service, the delivery
// queue and the program host.
class ContextSteps : public StepRunner {
public:
    Result<std::string> ocr(const StepContext& ctx) override;
    Result<std::string> translate(const StepContext& ctx, std::string_view text,
                                  const std::optional<std::string>& language) override;
    Result<std::string> summarize(const StepContext& ctx, std::string_view text) override;
    Result<std::string> prompt(const StepContext& ctx, std::string_view instruction, std::string_view text) override;
    Result<std::string> webhook(const StepContext& ctx, std::string_view integration, std::string_view text) override;
    Result<std::string> command(const StepContext& ctx, const Step& step, std::string_view text) override;
};

// Reports each step with a started `action_run`; the caller reports the returned end.
RunEnd run_chain(const events::Emit& emit, const Action& a, const StepContext& ctx, StepRunner& steps);

}  // namespace zorvik::action
