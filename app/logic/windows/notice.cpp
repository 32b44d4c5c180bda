#include "windows/notice.h"

#include <algorithm>
#include <iterator>

namespace zorvik::shell {

bool NoticeBook::suppressed(const NoticePayload& n, Clock::time_point now) const {
    if (auto q = quiet_until_.find(n.title); q != quiet_until_.end() && q->second > now) return true;
    return notice_ && *notice_ == n;
}

std::optional<NoticeBook::Begun> NoticeBook::begin(const NoticePayload& n, Clock::time_point now) {
    std::erase_if(quiet_until_, [&](const auto& e) { return e.second <= now; });
    if (suppressed(n, now)) return std::nullopt;
    if (!notice_) {
        titles_.clear();
        shown_at_ = now;
        rect_.reset();
    } else if (notice_->title != n.title) {
        quiet_until_[notice_->title] = now + kQuiet;
        shown_at_ = now;
    }
    if (std::find(titles_.begin(), titles_.end(), n.title) == titles_.end()) titles_.push_back(n.title);
    notice_ = n;
    return Begun{shown_at_, rect_};
}

void NoticeBook::remember_rect(Rect r) {
    if (notice_) rect_ = r;
}

void NoticeBook::clear(Clock::time_point now) {
    if (!notice_) return;
    for (const auto& t : titles_) quiet_until_[t] = now + kQuiet;
    notice_.reset();
    titles_.clear();
    rect_.reset();
}

}  // namespace zorvik::shell
