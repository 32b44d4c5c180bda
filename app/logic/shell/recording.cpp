#include "shell/recording.h"

#include "shell/unbuilt.h"

namespace zorvik::shell {

namespace {
constexpr std::string_view what = "screen recording";
}

void UnbuiltRecording::toggle_recording() { report_unavailable(what); }
void UnbuiltRecording::start_recording(Rect) { report_unavailable(what); }
void UnbuiltRecording::pause_recording() { report_unavailable(what); }
void UnbuiltRecording::resume_recording() { report_unavailable(what); }
Status UnbuiltRecording::drag_recpill(std::optional<double>, std::optional<double>) { return unavailable(what); }

}  // namespace zorvik::shell
