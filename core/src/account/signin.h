#pragma once
// Sign-in by an e-mailed six-digit code: ask the service to mail a code, then trade the
// address and the code for an account token. Each step runs on a thread of its own and
// answers the engine once; the token travels only in the verification result.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/cloud.h"
#include "events/outcomes.h"

namespace zorvik::account {

inline constexpr std::string_view kStartRoute = "auth/email/start";
inline constexpr std::string_view kVerifyRoute = "auth/email/verify";

struct Verification {
    events::SignInVerifyOutcome outcome;
    std::optional<std::string> token;  // signed_in only, exactly as the service sent it
    std::string email;                 // trimmed; signed_in only
};

// What a worker hands back: the start outcome or the verification result.
using SignInResult = std::variant<events::SignInStartOutcome, Verification>;
using SignInSink = std::function<void(SignInResult)>;

struct SignInJob {
    std::string base;  // the effective cleanup endpoint
    std::string email;
    std::optional<std::string> code;  // present for verification
};

// The address test of the start step (trimmed before).
bool plausible_email(std::string_view trimmed);

std::string sign_in_route_url(std::string_view base, std::string_view route);
events::SignInStartOutcome request_sign_in_code(const cloud::Agent& agent, std::string_view base,
                                                std::string_view email);
Verification verify_sign_in_code(const cloud::Agent& agent, std::string_view base, std::string_view email,
                                 std::string_view code);

// Runs the job with the service agent and hands the result to `sink`.
void sign_in_worker(const SignInJob& job, const SignInSink& sink);
// The same on a detached thread; false when no thread could be started.
bool spawn_sign_in_worker(SignInJob job, SignInSink sink);

}  // namespace zorvik::account
