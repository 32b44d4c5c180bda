#pragma once
// Errors are values: a user-facing sentence with an optional chain of causes.
#include <expected>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zorvik {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Error cause)
        : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // The message followed by each cause's message, each after ": ".
    std::string display() const;

    // Wraps this error as the cause of a new one.
    Error context(std::string message) const& { return Error(std::move(message), *this); }
    Error context(std::string message) && { return Error(std::move(message), std::move(*this)); }

    friend bool operator==(const Error& a, const Error& b) { return a.display() == b.display(); }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

template <typename... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> f, Args&&... args) {
    return std::unexpected(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// Attaches a context text on failure; the value passes through on success.
template <typename T>
Result<T> with_context(Result<T> r, std::string_view text) {
    if (r) return r;
    return std::unexpected(std::move(r.error()).context(std::string(text)));
}

// "failed to open {}"-style contexts whose argument is filled in.
std::string context_text(std::string_view pattern, std::string_view argument);

template <typename T>
Result<T> with_context(Result<T> r, std::string_view pattern, std::string_view argument) {
    if (r) return r;
    return std::unexpected(std::move(r.error()).context(context_text(pattern, argument)));
}

}  // namespace zorvik
