#pragma once
// The built-in manifest of model files, where each file is looked for, and the models report.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/records.h"

namespace zorvik::models {

struct ModelSpec {
    std::string id;
    std::string description;
    std::string file;
    std::string repository;  // path of the repository on the host; empty: the speech-model repository
    std::string sha256;      // lower-case hex digest of the published file
    std::string env;         // variable that can name this file's path
    std::uint64_t size = 0;
    bool required = false;
};

using Manifest = std::span<const ModelSpec>;

// "whisper", "vad", "whisper_small", in that order.
const std::vector<ModelSpec>& model_manifest();
extern const std::vector<std::string_view> kDefaultModels;

struct DictationChoice {
    std::string name;
    std::string label;
    std::string spec;
};
extern const std::vector<DictationChoice> kDictationChoices;

// The model host's base address and the speech-model publisher's account: a setting.
struct ModelHost {
    std::string base = "https://huggingface.co";
    std::string speech_account = "ggerganov";
};
std::string model_url(const ModelSpec& spec, const ModelHost& host);
// The host's base address from ZORVIK_MODEL_HOST when it is set and not blank, else the public one.
ModelHost model_host_from_env();

// ModelInfo, DictationOption and ModelsStatus are the `models` event's records.
using zorvik::events::DictationOption;
using zorvik::events::ModelInfo;
using zorvik::events::ModelsStatus;

struct ModelSelection {
    std::string path;
    std::string pending;
    std::optional<std::string> notice;
};

// A model entry of the manifest by id (nullptr when absent).
const ModelSpec* spec_by_id(std::string_view id, Manifest manifest = model_manifest());

std::string size_text(std::uint64_t bytes);

std::filesystem::path models_dir();
std::filesystem::path find_model_file(const ModelSpec& spec);
std::filesystem::path configured_model_path(const ModelSpec& spec);
std::filesystem::path resolve_model_path(const ModelSpec& spec, Manifest manifest = model_manifest());
std::string model_path_text(const ModelSpec& spec);
bool file_name_matches(const ModelSpec& spec, const std::filesystem::path& path);
bool spec_complete(const ModelSpec& spec, Manifest manifest = model_manifest());
bool is_model_complete(std::string_view path, Manifest manifest = model_manifest());
bool found_file_complete(const ModelSpec& spec);
// A file at `path` that bears a known model's name but not its published size: its size and
// the expected one. Nothing when the file is missing, complete, or of a name not in the manifest.
struct SizeMismatch {
    std::uint64_t size = 0;
    std::uint64_t expected = 0;
};
std::optional<SizeMismatch> model_size_mismatch(std::string_view path, Manifest manifest = model_manifest());
bool models_missing(Manifest manifest = model_manifest());
std::optional<DictationChoice> dictation_choice(std::string_view name);
void set_model_env_defaults();
ModelSelection selected_model_fallback_notice(std::string_view configured_path);
events::ModelInfo model_info(const ModelSpec& spec, Manifest manifest = model_manifest());
std::vector<events::ModelInfo> model_info_list(Manifest manifest = model_manifest());
events::ModelsStatus models_status(std::string_view active_path, std::string_view pending,
                                   Manifest manifest = model_manifest());

}  // namespace zorvik::models
