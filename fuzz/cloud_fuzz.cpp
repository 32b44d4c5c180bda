// Replies of the cloud and usage services on arbitrary bytes: the share, team and usage
// readers never crash and keep their promises about what they let through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/teams.h"
#include "account/usage.h"
#include "cloud/cloud.h"
#include "share/share.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const zorvik::json::Value body = zorvik::cloud::reply_body(raw);

    (void)zorvik::cloud::service_error_text(500, body);
    for (const auto& r : zorvik::share::collect_share_records(zorvik::cloud::member(body, "shares"))) {
        if (r.visibility.empty()) __builtin_trap();
        for (const auto& p : r.recipients)
            if (p.email.empty()) __builtin_trap();
    }
    (void)zorvik::share::part_size_from(body);
    if (zorvik::share::part_size_from(body) > zorvik::share::kWholeUpload) __builtin_trap();
    (void)zorvik::account::parse_organization(body);
    (void)zorvik::account::parse_team_invitation(body);
    (void)zorvik::account::parse_team_member(body);
    (void)zorvik::account::parse_team_share(body);

    const auto usage = zorvik::account::parse_usage_reply(body);
    for (const auto& m : usage.meters)
        if (!(m.percent >= 0 && m.percent <= 100)) __builtin_trap();
    if (usage.credits && (!(usage.credits->limit > 0) || usage.credits->used < 0)) __builtin_trap();

    (void)zorvik::share::strip_front_matter(raw);
    return 0;
}
