#include "recording/chapters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "meeting/transcript.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/text.h"

namespace zorvik::recording {

namespace {

std::size_t target_count(double span) {
    const double r = std::round(span / kSecondsPerChapter);
    std::size_t target = 0;
    if (std::isnan(r) || r <= 0.0)
        target = 0;
    else if (r >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
        target = std::numeric_limits<std::size_t>::max();
    else
        target = static_cast<std::size_t>(r);
    return std::clamp(target, kMinChapters, kMaxChapters);
}

struct Candidate {
    double gap;
    std::size_t index;
};

std::vector<Candidate> pause_candidates(const std::vector<TranscriptTurn>& turns) {
    std::vector<Candidate> out;
    for (std::size_t i = 1; i < turns.size(); ++i) {
        const double gap = turns[i].t0 - turns[i - 1].t1;
        if (gap >= kPauseThreshold) out.push_back({gap, i});
    }
    return out;
}

std::vector<Chapter> chapters_from_boundaries(const std::vector<TranscriptTurn>& turns,
                                              const std::vector<std::size_t>& accepted) {
    std::vector<std::size_t> bounds{0};
    bounds.insert(bounds.end(), accepted.begin(), accepted.end());
    std::vector<Chapter> out;
    for (std::size_t j = 0; j < bounds.size(); ++j) {
        const std::size_t first = bounds[j];
        const std::size_t end = j + 1 < bounds.size() ? bounds[j + 1] : turns.size();
        Chapter c;
        c.first_turn = first;
        c.turns = end - first;
        c.t0 = turns[first].t0;
        c.t1 = turns[end - 1].t1;
        c.title = heuristic_chapter_title(std::span(turns).subspan(first, end - first));
        out.push_back(std::move(c));
    }
    return out;
}

bool is_mark_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::vector<std::string> sentences(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '.' && c != '!' && c != '?') continue;
        if (i + 1 < text.size() && !is_mark_space(text[i + 1])) continue;
        const std::string_view s = trim(text.substr(start, i + 1 - start));
        if (!s.empty()) out.emplace_back(s);
        start = i + 1;
    }
    if (start < text.size()) {
        const std::string_view rest = trim(text.substr(start));
        if (!rest.empty()) out.emplace_back(rest);
    }
    return out;
}

bool ends_with_any(std::string_view s, std::initializer_list<std::string_view> marks, std::size_t& len) {
    for (std::string_view m : marks)
        if (s.ends_with(m)) {
            len = m.size();
            return true;
        }
    return false;
}

std::string_view strip_trailing(std::string_view s, std::initializer_list<std::string_view> marks) {
    std::size_t len = 0;
    while (ends_with_any(s, marks, len)) s.remove_suffix(len);
    return s;
}

}  // namespace

std::vector<Chapter> build_chapters(const std::vector<TranscriptTurn>& turns) {
    const std::size_t n = turns.size();
    if (n == 0) return {};
    const double span = turns[n - 1].t1 - turns[0].t0;
    if (span < kMinChapterSpan) return {};
    const std::size_t target = target_count(span);

    std::vector<Candidate> candidates = pause_candidates(turns);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.gap > b.gap; });
    std::vector<std::size_t> accepted;
    for (const Candidate& c : candidates) {
        if (accepted.size() >= target - 1) break;
        const auto at = std::lower_bound(accepted.begin(), accepted.end(), c.index);
        const std::size_t g = static_cast<std::size_t>(at - accepted.begin());
        const double s = g == 0 ? turns[0].t0 : turns[accepted[g - 1]].t0;
        const double e = g == accepted.size() ? turns[n - 1].t1 : turns[accepted[g] - 1].t1;
        const double h = turns[c.index].t0;
        if (h - s >= kMinChapterLength && e - h >= kMinChapterLength) accepted.insert(at, c.index);
    }
    if (accepted.empty()) return {};
    return chapters_from_boundaries(turns, accepted);
}

std::string heuristic_chapter_title(std::span<const TranscriptTurn> turns) {
    std::string text;
    for (const TranscriptTurn& t : turns) {
        if (char_count(text) > kTitleTextCap - 1) break;
        if (!text.empty()) text += ' ';
        text += trim(t.text);
    }
    const std::vector<std::string> all = sentences(chars::join_words(text));
    if (all.empty()) return shorten_title("");
    for (const std::string& s : all)
        if (chars::split_white_space(s).size() >= kTitleMinWords) return shorten_title(s);
    return shorten_title(all.front());
}

std::string shorten_title(std::string_view text) {
    std::string_view s = trim(strip_trailing(trim(text), {",", ".", "-", ":", ";", "\u2014"}));
    if (char_count(s) <= kTitleChars) return std::string(s);
    std::string cut = take_chars(s, kTitleChars);
    if (const auto sp = cut.rfind(' '); sp != std::string::npos) cut.resize(sp);
    std::string_view kept = trim(strip_trailing(cut, {",", "-", ":", ";"}));
    return fmt::format("{}…", kept);
}

std::string render_chapter_list(const std::vector<Chapter>& chapters) {
    std::string out;
    for (const Chapter& c : chapters) out += fmt::format("- {} {}\n", meeting::turn_stamp(c.t0), c.title);
    return out;
}

}  // namespace zorvik::recording
