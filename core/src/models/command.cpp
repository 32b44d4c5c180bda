#include "models/command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "models/models.h"

namespace zorvik::models {

Status models_command(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                      const DownloadSettings& settings, const DownloadEvents& events) {
    const bool download = !args.empty() && args.front() == "download";
    const Manifest manifest = settings.manifest;
    const ModelSpec& whisper = *spec_by_id("whisper", manifest);
    const ModelSelection selection = selected_model_fallback_notice(model_path_text(whisper));
    for (const auto& info : model_info_list(manifest))
        out << fmt::format("{:<8} {:<8} {}\n", info.id, info.present ? "present" : "MISSING", info.path);
    if (selection.notice) out << "\n" << *selection.notice << "\n";
    if (download) {
        const DownloadReport report = models_download_command(selection.pending, settings, events);
        for (const auto& f : report.failed) err << "models: " << f << "\n";
        if (!report.failed.empty()) return failf("{} download(s) failed", report.failed.size());
        if (report.fetched.empty())
            out << "\nnothing to download — already complete\n";
        else
            out << "\nfetched and verified: " << fmt::format("{}", fmt::join(report.fetched, ", ")) << "\n";
        return {};
    }
    if (models_missing(manifest) || !selection.pending.empty())
        out << "\nrun `zorvik-core --models download` to fetch the missing files\n";
    return {};
}

int run_models_command(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                       const DownloadSettings& settings, const DownloadEvents& events) {
    DownloadEvents ev = events;
    // Without an event stream, log lines go to standard error as they are.
    if (!ev.log) ev.log = [&err](const std::string& m) { err << m << "\n" << std::flush; };
    const auto r = models_command(args, out, err, settings, ev);
    out.flush();
    if (!r) {
        err << "Error: " << r.error().display() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace zorvik::models
