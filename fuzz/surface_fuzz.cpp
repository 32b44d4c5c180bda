// The shell's readers of what pages and files hand it: command arguments for every command,
// the bundle and asset addresses, annotation sidecars, base64 payloads and PNG pictures; the
// recordings' movie boxes and names, and what ffmpeg and PulseAudio list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recording/ffmpeg.h"
#include "recording/listing.h"
#include "surface/app_config.h"
#include "surface/args.h"
#include "surface/commands.h"
#include "capture/annotation_file.h"

using namespace zorvik;
using namespace zorvik::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto v = json::parse(text)) {
        std::variant<json::Value, RawBody> body = *v;
        for (const auto& c : all_commands()) (void)take_args(c, body);
    }
    (void)bundle_path(text);
    (void)asset_request_path(text);
    (void)is_bundle_origin(text);
    (void)parse_annotation_file(text);
    if (auto bytes = base64_decode(text)) (void)png_size(*bytes);
    (void)png_size(text);
    (void)movie_info_of_moov(text);
    (void)stamp_time(text);
    (void)encoder_in_listing(text);
    (void)pulse_source_names(text);
    return 0;
}
