#pragma once
// The pick overlay's state: whether a pick runs and the element under the pointer.
#include <optional>

#include "payload/records.h"
#include "shell/guarded.h"

namespace zorvik::shell {

struct PickState {
    struct Value {
        bool active = false;
        std::optional<Hover> hover;
    };
    Guarded<Value> value;
};

}  // namespace zorvik::shell
