#pragma once
// The application's managed states: one value per type, registered at start-up and looked
// up by type from any thread (the webview shell's "managed state").
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace zorvik::shell {

class ManagedStates {
public:
    // Registers `value` as the state of type T; false (and nothing changes) when T already has one.
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mu_);
        return states_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }
    // The state of type T, or nullptr when none was registered.
    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mu_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace zorvik::shell
