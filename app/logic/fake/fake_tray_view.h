#pragma once
// The tray's icon, tooltip and item texts kept in memory; safe to read while the ticker and the
// recorder's threads write.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "windows/tray.h"

namespace zorvik::shell {

class FakeTrayView : public TrayView {
public:
    void set_icon(bool dot) override {
        std::lock_guard l(mu_);
        dot_ = dot;
    }
    void set_tooltip(const std::string& text) override {
        std::lock_guard l(mu_);
        tooltip_ = text;
    }
    void set_item_text(std::string_view id, const std::string& text) override {
        std::lock_guard l(mu_);
        texts_[std::string(id)] = text;
    }
    void set_item_enabled(std::string_view id, bool on) override {
        std::lock_guard l(mu_);
        enabled_[std::string(id)] = on;
    }
    bool dot() const {
        std::lock_guard l(mu_);
        return dot_;
    }
    std::string tooltip() const {
        std::lock_guard l(mu_);
        return tooltip_;
    }
    // The item's text; empty when it was never set.
    std::string text(std::string_view id) const {
        std::lock_guard l(mu_);
        auto it = texts_.find(std::string(id));
        return it == texts_.end() ? std::string() : it->second;
    }
    bool enabled(std::string_view id) const {
        std::lock_guard l(mu_);
        return enabled_.at(std::string(id));
    }

private:
    mutable std::mutex mu_;
    bool dot_ = false;
    std::string tooltip_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, bool> enabled_;
};

}  // namespace zorvik::shell
