#pragma once
// The release service's answer and version order.
//
// GET <endpoint> answers 204 (nothing to offer) or 200 with one JSON object:
//   {"version": "0.9.1", "notes": "…", "pub_date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/zorvik-0.9.1-linux-x86_64.tar",
//                                   "signature": "<the minisign signature file, Base64>"}}}
// "notes" and "pub_date" may be left out; other keys are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::shell::update {

// major.minor.patch, with an optional "-pre.release" part; "+build" is read and ignored.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;
};
Result<Version> parse_version(std::string_view text);
// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compare_versions(const Version& a, const Version& b);

struct Release {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;  // the signature file's text
};

// The release for `platform`; errors name what is wrong with the document.
Result<Release> read_release(std::string_view body, std::string_view platform);

// http(s) rules for every address the updater fetches: https, or http to this computer.
Status check_update_address(std::string_view url);

}  // namespace zorvik::shell::update
