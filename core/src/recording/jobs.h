#pragma once
// Recordings with a job running: one transcript, notes run or rename per recording at a time.
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace zorvik::recording {

struct JobRegistry {
    std::mutex mu;
    std::set<std::filesystem::path> paths;
};

// Held while a job works on one recording; gives the recording back when dropped.
class JobClaim {
public:
    JobClaim(std::shared_ptr<JobRegistry> registry, std::filesystem::path path)
        : registry_(std::move(registry)), path_(std::move(path)) {}
    ~JobClaim() {
        std::lock_guard lock(registry_->mu);
        registry_->paths.erase(path_);
    }
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

private:
    std::shared_ptr<JobRegistry> registry_;
    std::filesystem::path path_;
};

// Absent when the recording is claimed already.
inline std::unique_ptr<JobClaim> claim_recording_job(const std::shared_ptr<JobRegistry>& registry,
                                                     const std::filesystem::path& path) {
    std::lock_guard lock(registry->mu);
    if (!registry->paths.insert(path).second) return nullptr;
    return std::make_unique<JobClaim>(registry, path);
}

}  // namespace zorvik::recording
