#include "shell/capture.h"

#include "shell/unbuilt.h"

namespace zorvik::shell {

namespace {
constexpr std::string_view what = "the capture window";
}

std::expected<Regrabbed, std::string> UnbuiltCapture::regrab_screen(std::uint32_t) {
    return std::unexpected(unavailable(what).error().message());
}

void UnbuiltCapture::start_capture(bool) { report_unavailable(what); }
Status UnbuiltCapture::present_capture_window(Rect, bool) { return unavailable(what); }
Status UnbuiltCapture::close_capture() { return unavailable(what); }

}  // namespace zorvik::shell
