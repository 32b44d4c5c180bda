#pragma once
// A variable set or unset for the length of a scope, a temporary folder, and a temporary
// home that the engine's data, settings and history all land in.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/platform/env.h"

namespace zorvik::test_support {

// Sets (or, with nothing, unsets) a variable; the old value comes back when it goes.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        old_ = platform::env_raw(name_);
        set(std::move(value));
    }
    ~EnvGuard() { set(old_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(std::optional<std::string> value) {
        if (value)
            (void)platform::set_env(name_, *value);
        else
            (void)platform::unset_env(name_);
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Several variables set or unset for the length of a scope; each comes back as it was, the
// last changed first, so a variable changed twice ends as it started.
class EnvScope {
public:
    using Var = std::pair<std::string, std::optional<std::string>>;
    EnvScope() = default;
    EnvScope(std::initializer_list<Var> vars) {
        for (const auto& [name, value] : vars) set(name, value);
    }
    ~EnvScope() { restore(); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    void set(std::string name, std::optional<std::string> value) {
        guards_.push_back(std::make_unique<EnvGuard>(std::move(name), std::move(value)));
    }
    void unset(std::string name) { set(std::move(name), std::nullopt); }
    void unset_all(std::initializer_list<const char*> names) {
        for (const char* n : names) unset(n);
    }
    // Puts back everything changed so far.
    void restore() {
        while (!guards_.empty()) guards_.pop_back();
    }

private:
    std::vector<std::unique_ptr<EnvGuard>> guards_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(std::string_view tag = "test") {
        path_ = std::filesystem::temp_directory_path() /
                ("zorvik-" + std::string(tag) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to `name` under the folder (making its folders) and gives its path.
    std::filesystem::path write(const std::string& name, std::string_view text) const {
        const std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path path_;
};

// A temporary folder that is the user's home (and local data folder) while it lives, so
// nothing a test does reaches the real ones.
class TempHome : public TempDir {
public:
    explicit TempHome(std::string_view tag = "home")
        : TempDir(tag),
          home_("HOME", path().string()),
          profile_("USERPROFILE", path().string()),
          local_("LOCALAPPDATA", (path() / "local").string()) {}

private:
    EnvGuard home_, profile_, local_;
};

}  // namespace zorvik::test_support
