#pragma once
// Free-mode references (selected text, picked elements, image files), their checks, and the
// note that weaves them with the transcribed speech.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pick/element.h"
#include "vad/vad.h"

namespace zorvik::freemode {

inline constexpr std::size_t kRefTextMaxChars = 20'000;
inline constexpr std::size_t kCapturePathMaxChars = 1'024;
inline constexpr double kPieceJoinGapSecs = 2.0;
inline constexpr std::size_t kPreviewChars = 120;
inline constexpr std::size_t kExcerptChars = 600;

enum class FreeRefKind { Text, Image, Element };
std::string_view kind_name(FreeRefKind k);  // "text", "image", "element"

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct FreeRef {
    std::string source;
    std::optional<std::string> path;
    std::optional<std::string> text;
    std::optional<std::string> name;
    std::optional<std::string> role;
    std::uint64_t n = 0;
    double at_secs = 0.0;
    std::optional<Rect> rect;
    bool truncated = false;
    FreeRefKind kind = FreeRefKind::Text;
};

struct FreePiece;
struct FreeSession;

// Filing: the new reference, or the refusal text shown to the user.
using Filed = std::expected<FreeRef, std::string>;

// The canonical path of a file inside the session's assets folder, or the refusal.
std::expected<std::filesystem::path, std::string> check_capture_path(const std::filesystem::path& assets_dir,
                                                                     std::string_view path);

// `selection` is what selection_text read; `program` the focused program's file name.
Filed file_selection(FreeSession& s, double at_secs, std::string_view selection, std::string program);
// `at_secs` is when the element was picked (session seconds); a refused screenshot refuses
// the whole filing, and the caller may file the element again without one.
Filed add_element_ref(FreeSession& s, double at_secs, const pick::PickedElement& element,
                      std::optional<std::string_view> screenshot);
Filed add_image_ref(FreeSession& s, std::string_view path);
const FreeRef& push_free_ref(FreeSession& s, FreeRef r);

// Text helpers; characters are Unicode scalar values.
std::pair<std::string, bool> truncate_chars(std::string_view text, std::size_t n);
std::string text_excerpt(std::string_view text, std::size_t n);
std::string ref_preview(const FreeRef& r);

std::string quote_block(std::string_view text, std::string_view attribution);
std::string element_attribution(const FreeRef& r);
std::string render_free_ref(const FreeRef& r);
// Pieces and references woven by time into blocks joined by blank lines.
std::string weave_narrative(const std::vector<FreePiece>& pieces, const std::vector<FreeRef>& refs);

// "at_secs" style: shortest round-trip text, ".0" on whole numbers, null when not finite.
std::string json_seconds(double v);
// One compact object each.
std::string serialize_free_ref(const FreeRef& r);
std::string serialize_rect(const Rect& r);
std::string serialize_turn(std::string_view speaker, std::string_view text, double t0, double t1);
// The whole refs.json document: two-space indentation, no final line feed.
std::string serialize_refs_json(const std::vector<FreeRef>& refs);

struct FreeNote {
    std::filesystem::path path;
    unsigned __int128 decode_ms = 0;
    std::string excerpt;
    std::vector<FreeRef> refs;
    double audio_secs = 0.0;
    std::uint64_t chunks = 0;
    std::uint64_t ref_count = 0;
    vad::ChunkingMode mode = vad::ChunkingMode::FixedWindow;
};

// The front matter and narrative of the note file.
std::string note_file_text(std::string_view stamp, double audio_secs, std::uint64_t chunks, std::uint64_t refs,
                           std::string_view narrative);

}  // namespace zorvik::freemode
