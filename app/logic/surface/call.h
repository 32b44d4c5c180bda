#pragma once
// One page call as the webview layer hands it over, and its reply.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

// A raw byte body; no command accepts one.
struct RawBody {
    std::string bytes;
};

struct Reply {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    // Json: one compact JSON value. Bytes: the raw bytes. Error: the plain error text.
    std::string data;

    static Reply null() { return {Kind::Json, "null"}; }
    static Reply json(std::string text) { return {Kind::Json, std::move(text)}; }
    static Reply bytes(std::string b) { return {Kind::Bytes, std::move(b)}; }
    static Reply error(std::string text) { return {Kind::Error, std::move(text)}; }
    bool ok() const { return kind != Kind::Error; }
};

// Answers the page's promise. Callable from any thread; the first call counts, later ones are
// dropped, and a responder dropped without a call rejects the promise (a task that died).
class Responder {
public:
    using Sink = std::function<void(Reply)>;
    Responder() = default;
    explicit Responder(Sink sink);
    void operator()(Reply r) const;
    bool answered() const;

private:
    struct Shared;
    std::shared_ptr<Shared> s_;
};

struct Call {
    std::string name;
    std::variant<json::Value, RawBody> body;
    // Label of the calling window.
    std::string window;
    Responder respond;
};

}  // namespace zorvik::shell
