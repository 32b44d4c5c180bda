#include "models/models.h"

#include <fmt/format.h>

#include <cstdlib>

#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/common/url.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/executable.h"

namespace fs = std::filesystem;

namespace zorvik::models {

const std::vector<ModelSpec>& model_manifest() {
    static const std::vector<ModelSpec> manifest = {
        {"whisper", "speech recognition (base.en)", "ggml-base.en.bin", "",
         "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", "ZORVIK_MODEL", 147964211, true},
        {"vad", "voice activity detection (Silero v5.1.2)", "ggml-silero-v5.1.2.bin", "ggml-org/whisper-vad",
         "1a8cea84d73c8e2cddd1f24f52fbb2dc1b329de7b415233669f30c605935051f", "ZORVIK_VAD_MODEL", 885098, false},
        {"whisper_small", "speech recognition (small.en)", "ggml-small.en.bin", "",
         "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d", "ZORVIK_MODEL", 487614201, false},
    };
    return manifest;
}

const std::vector<std::string_view> kDefaultModels = {"whisper", "vad"};

const std::vector<DictationChoice> kDictationChoices = {
    {"base.en", "Standard (fast)", "whisper"},
    {"small.en", "Higher accuracy (~3x slower decode, 465 MB)", "whisper_small"},
};

namespace {

// The variable's value when set, valid text and not empty.
std::optional<std::string> env(const std::string& name) {
    std::optional<std::string> v = platform::env_text(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// Length of a regular file, or nothing when it cannot be examined or is not a file.
std::optional<std::uint64_t> file_length(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    const auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return n;
}

fs::path made_absolute(const fs::path& p) {
    if (p.is_absolute()) return p;
    std::error_code ec;
    auto a = fs::absolute(p, ec);
    return ec ? p : a;
}

bool name_equals_ignoring_case(const fs::path& path, std::string_view file) {
    const std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) return false;
    return ascii_iequal(name, file);
}

}  // namespace

const ModelSpec* spec_by_id(std::string_view id, Manifest manifest) {
    for (const auto& s : manifest)
        if (s.id == id) return &s;
    return nullptr;
}

std::string model_url(const ModelSpec& spec, const ModelHost& host) {
    const std::string repo =
        spec.repository.empty() ? fmt::format("{}/whisper.cpp", host.speech_account) : spec.repository;
    return url_join(host.base, fmt::format("/{}/resolve/main/{}", repo, spec.file));
}

ModelHost model_host_from_env() {
    ModelHost host;
    if (auto base = env("ZORVIK_MODEL_HOST"); base && !trim(*base).empty()) host.base = std::string(trim(*base));
    return host;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1048576) return fmt::format("{:.0f} KB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.0f} MB", static_cast<double>(bytes) / 1048576.0);
}

fs::path models_dir() {
    if (auto d = env("ZORVIK_MODELS_DIR")) return fs::path(*d) / "models";
    if (auto d = platform::local_app_data_dir()) return *d / "Zorvik" / "models";
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / "Zorvik" / "models";
}

fs::path find_model_file(const ModelSpec& spec) {
    std::vector<fs::path> candidates;
    if (auto d = env("ZORVIK_MODELS_DIR")) candidates.push_back(fs::path(*d) / "models" / spec.file);
    candidates.push_back(fs::path("models") / spec.file);
    if (auto exe = platform::executable_dir()) candidates.push_back(*exe / "models" / spec.file);
    const fs::path fallback = models_dir() / spec.file;
    candidates.push_back(fallback);
    for (const auto& c : candidates)
        if (is_file(c)) return made_absolute(c);
    return made_absolute(fallback);
}

fs::path configured_model_path(const ModelSpec& spec) {
    const auto value = env(spec.env);
    if (!value) return find_model_file(spec);
    const fs::path v(*value);
    if (v.is_absolute()) return v;
    std::vector<fs::path> bases;
    if (auto d = env("ZORVIK_MODELS_DIR")) bases.emplace_back(*d);
    if (auto exe = platform::executable_dir()) bases.push_back(*exe);
    const fs::path parent = models_dir().parent_path();
    if (!parent.empty()) bases.push_back(parent);
    for (const auto& b : bases)
        if (is_file(b / v)) return b / v;
    if (!parent.empty()) return parent / v;
    return made_absolute(v);
}

bool file_name_matches(const ModelSpec& spec, const fs::path& path) {
    return name_equals_ignoring_case(path, spec.file);
}

fs::path resolve_model_path(const ModelSpec& spec, Manifest manifest) {
    const fs::path p = configured_model_path(spec);
    std::vector<const ModelSpec*> known;
    for (auto id : kDefaultModels)
        if (auto s = spec_by_id(id, manifest)) known.push_back(s);
    for (const auto& c : kDictationChoices)
        if (auto s = spec_by_id(c.spec, manifest)) known.push_back(s);
    for (const ModelSpec* k : known) {
        if (!file_name_matches(*k, p)) continue;
        if (k->file == spec.file) return p;
        return find_model_file(spec);  // the shared variable names the other speech model
    }
    return p;
}

std::string model_path_text(const ModelSpec& spec) { return display_path(configured_model_path(spec)); }

bool spec_complete(const ModelSpec& spec, Manifest manifest) {
    const fs::path q = resolve_model_path(spec, manifest);
    const auto n = file_length(q);
    if (!n) return false;
    if (file_name_matches(spec, q)) return *n == spec.size;
    return true;
}

namespace {

// The manifest entry whose file name `p` bears, first match; nullptr for another name.
const ModelSpec* named_spec(const fs::path& p, Manifest manifest) {
    for (auto id : {"whisper", "vad", "whisper_small"}) {
        const ModelSpec* s = spec_by_id(id, manifest);
        if (s != nullptr && file_name_matches(*s, p)) return s;
    }
    return nullptr;
}

}  // namespace

bool is_model_complete(std::string_view path, Manifest manifest) {
    const fs::path p{std::string(path)};
    const auto n = file_length(p);
    if (!n) return false;
    const ModelSpec* s = named_spec(p, manifest);
    return s == nullptr || *n == s->size;
}

std::optional<SizeMismatch> model_size_mismatch(std::string_view path, Manifest manifest) {
    const fs::path p{std::string(path)};
    const auto n = file_length(p);
    const ModelSpec* s = n ? named_spec(p, manifest) : nullptr;
    if (s == nullptr || *n == s->size) return std::nullopt;
    return SizeMismatch{*n, s->size};
}

bool found_file_complete(const ModelSpec& spec) {
    const auto n = file_length(find_model_file(spec));
    return n && *n == spec.size;
}

bool models_missing(Manifest manifest) {
    for (auto id : kDefaultModels) {
        const ModelSpec* s = spec_by_id(id, manifest);
        if (s == nullptr || !spec_complete(*s, manifest)) return true;
    }
    return false;
}

std::optional<DictationChoice> dictation_choice(std::string_view name) {
    for (const auto& c : kDictationChoices)
        if (c.name == name) return c;
    return std::nullopt;
}

void set_model_env_defaults() {
    for (auto id : {"whisper", "vad"}) {
        const ModelSpec* s = spec_by_id(id);
        if (env(s->env)) continue;
        const std::string value = configured_model_path(*s).string();
        (void)platform::set_env(s->env, value);  // a path holds no NUL; nothing to report otherwise
    }
}

ModelSelection selected_model_fallback_notice(std::string_view configured_path) {
    ModelSelection sel;
    sel.path = std::string(configured_path);
    if (is_model_complete(configured_path)) return sel;
    const fs::path p{std::string(configured_path)};
    const DictationChoice* chosen = nullptr;
    for (const auto& c : kDictationChoices)
        if (file_name_matches(*spec_by_id(c.spec), p)) {
            chosen = &c;
            break;
        }
    if (chosen == nullptr) return sel;
    const ModelSpec& chosen_spec = *spec_by_id(chosen->spec);
    for (const auto& t : kDictationChoices) {
        const ModelSpec& ts = *spec_by_id(t.spec);
        const fs::path f = find_model_file(ts);
        const auto n = file_length(f);
        if (n && *n == ts.size) {
            sel.path = f.string();
            sel.pending = chosen->name;
            sel.notice = fmt::format("{} is selected but not downloaded ({}) — dictating with {} until it is fetched",
                                     chosen->label, size_text(chosen_spec.size), t.label);
            return sel;
        }
    }
    if (chosen->spec == "whisper") return sel;
    sel.pending = chosen->name;
    sel.notice = fmt::format("{} is selected but no speech model is on disk yet — it will be downloaded with the rest",
                             chosen->label);
    return sel;
}

events::ModelInfo model_info(const ModelSpec& spec, Manifest manifest) {
    return events::ModelInfo{
        spec.id,   spec.description, display_path(resolve_model_path(spec, manifest)), spec_complete(spec, manifest),
        spec.size, spec.required};
}

std::vector<events::ModelInfo> model_info_list(Manifest manifest) {
    std::vector<events::ModelInfo> out;
    for (auto id : {"whisper", "vad"})
        if (const ModelSpec* s = spec_by_id(id, manifest)) out.push_back(model_info(*s, manifest));
    return out;
}

events::ModelsStatus models_status(std::string_view active_path, std::string_view pending, Manifest manifest) {
    events::ModelsStatus st;
    st.needs_download = models_missing(manifest);
    st.dictation_available = is_model_complete(active_path, manifest);
    const ModelSpec& whisper = *spec_by_id("whisper", manifest);
    const ModelSpec& vad = *spec_by_id("vad", manifest);
    fs::path dir = models_dir();
    if (!spec_complete(whisper, manifest)) {
        const auto parent = resolve_model_path(whisper, manifest).parent_path();
        if (!parent.empty()) dir = parent;
    } else if (!spec_complete(vad, manifest)) {
        const auto parent = resolve_model_path(vad, manifest).parent_path();
        if (!parent.empty()) dir = parent;
    }
    st.directory = display_path(dir);
    st.models = model_info_list(manifest);
    if (auto c = dictation_choice(pending)) {
        bool listed = false;
        for (const auto& m : st.models) listed = listed || m.id == c->spec;
        if (!listed)
            if (const ModelSpec* s = spec_by_id(c->spec, manifest)) st.models.push_back(model_info(*s, manifest));
    }
    const fs::path a{std::string(active_path)};
    if (file_name_matches(whisper, a))
        st.active_dictation = "base.en";
    else if (const ModelSpec* small = spec_by_id("whisper_small", manifest); small && file_name_matches(*small, a))
        st.active_dictation = "small.en";
    for (const auto& c : kDictationChoices) {
        const ModelSpec* s = spec_by_id(c.spec, manifest);
        if (s == nullptr) continue;
        st.dictation_options.push_back(
            events::DictationOption{c.name, c.label, s->size, found_file_complete(*s), file_name_matches(*s, a)});
    }
    st.pending_dictation = std::string(pending);
    return st;
}

}  // namespace zorvik::models
