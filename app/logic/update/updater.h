#pragma once
// The self-update plug-in's work: ask the release service, fetch the package with progress,
// verify it against the build's signing key, lay it out over the program's folder.
// The restart that runs the new program is the process plug-in's (see zorvik-ui's exit).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "update/package.h"
#include "update/release.h"
#include "zorvik/common/result.h"

namespace zorvik::shell::update {

struct UpdateSettings {
    std::string endpoint;    // the release document's address
    std::string public_key;  // minisign public key (see signature.h)
    std::string current_version;
    std::string platform;                // the release document's key for this build
    std::filesystem::path install_dir;   // where the program lives
    std::string program_name;            // the program's file name, which a package must hold
    std::filesystem::path download_dir;  // private folder for packages being fetched or kept
    long connect_timeout_ms = 10000;
    long check_timeout_ms = 20000;  // the whole release document
    std::uint64_t max_document_bytes = 1u << 20;
    std::uint64_t max_package_bytes = 512ull << 20;
    // A package download has no overall limit but ends when it stays under this speed this long.
    long low_speed_bytes = 1024;
    long low_speed_seconds = 30;
};

// The declared endpoint and key, unless ZORVIK_UPDATE_ENDPOINT / ZORVIK_UPDATE_PUBKEY name others;
// packages are kept in "updates" under the given data folder.
UpdateSettings update_settings(std::string_view declared_endpoint, std::string_view declared_key,
                               std::string_view version, std::filesystem::path install_dir, std::string program_name,
                               const std::filesystem::path& data_dir);

// "linux-x86_64" and the like: this build's key in the release document.
std::string_view build_platform();

struct FoundUpdate {
    std::string version, current_version, body, date;
};
// {"version","currentVersion","body","date"}
std::string update_json(const FoundUpdate& u);

// The download's reports, as the pages read them.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished } kind = Kind::Started;
    std::optional<std::uint64_t> length;  // Started: the content length, if told; Progress: the chunk's
};
// {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":{"chunkLength":N}},
// {"event":"Finished"}
std::string download_event_json(const DownloadEvent& e);

class Updater {
public:
    explicit Updater(UpdateSettings settings) : s_(std::move(settings)) {}

    // None when nothing newer is offered. The update found is the one the next install takes.
    Result<std::optional<FoundUpdate>> check();

    // Fetches and verifies the update the last check found and keeps the package for install();
    // reports Started, Progress and, once verified, Finished. A failure keeps nothing.
    Status download(const std::function<void(const DownloadEvent&)>& report);
    // Lays the package the last download kept over the program's folder. On every failure the
    // folder is as it was and the package stays kept (the error says where), so it can be tried
    // again.
    Status install();
    // download, then install.
    Status download_and_install(const std::function<void(const DownloadEvent&)>& report);

    const UpdateSettings& settings() const { return s_; }

private:
    Status configured() const;
    Result<std::filesystem::path> fetch(const Release& r, const std::function<void(const DownloadEvent&)>& report);
    Status verify(const Release& r, const std::filesystem::path& package);

    // Runs `work` as the one download or install of the moment; refuses while another runs.
    Status exclusively(const std::function<Status()>& work);
    Status download_verified(const std::function<void(const DownloadEvent&)>& report);
    Status install_downloaded();

    struct Downloaded {
        std::filesystem::path package;
        std::vector<PackageEntry> entries;
    };

    UpdateSettings s_;
    std::mutex mu_;
    std::optional<Release> found_;
    std::optional<Downloaded> downloaded_;
    bool busy_ = false;
};

}  // namespace zorvik::shell::update
