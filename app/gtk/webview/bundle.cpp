#include "gtk/webview/bundle.h"

#include <brotli/decode.h>

namespace zorvik::shell {

std::optional<std::string> bundle_read(std::string_view path) {
    if (path == "/" || path.empty()) path = "/index.html";
    for (const auto& f : bundle_files()) {
        if (f.path != path) continue;
        std::string out;
        BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        size_t in_left = f.brotli.size();
        auto* in = reinterpret_cast<const uint8_t*>(f.brotli.data());
        BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            uint8_t buf[65536];
            size_t out_left = sizeof buf;
            uint8_t* next = buf;
            r = BrotliDecoderDecompressStream(s, &in_left, &in, &out_left, &next, nullptr);
            out.append(reinterpret_cast<char*>(buf), sizeof buf - out_left);
        }
        BrotliDecoderDestroyInstance(s);
        if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::string_view bundle_content_type(std::string_view path) {
    auto ends = [&](std::string_view s) { return path.ends_with(s); };
    if (ends(".html")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

}  // namespace zorvik::shell
