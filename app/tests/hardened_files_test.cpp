// The shell's file and address checks on their own: the preferences' damaged copy is a copy of
// the bytes even when the file is a link, an oversized file is not loaded, an update address
// is judged by the host a transfer would reach, and a page's call text with lone surrogates
// is masked only where it could not be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recording/listing.h"
#include "shell/json_text.h"
#include "surface/surface.h"
#include "update/release.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace zorvik;
using namespace zorvik::shell;

TEST(HardenedFiles, PreferencesThroughALinkKeepTheDamagedBytesAsAFileAndHugeOnesAreNotLoaded) {
    test_support::TempDir tmp("hardened-prefs");
    const fs::path file = tmp.path() / "ui-prefs.json";
    std::ofstream(tmp.path() / "mine.json") << "not json";
    fs::create_symlink(tmp.path() / "mine.json", file);
    UiPrefs light;
    light.theme = "light";
    auto stored = store_ui_prefs(file, light);
    ASSERT_TRUE(stored) << stored.error().display();
    EXPECT_EQ(stored->theme, "light");
    const fs::path damaged = tmp.path() / "ui-prefs.json.damaged";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(damaged)));
    EXPECT_EQ(read_file(damaged).value_or(""), "not json");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file))) << "the link the user keeps stays a link";

    fs::remove(file);
    std::ofstream(file) << "{";
    fs::resize_file(file, 64 << 20);
    EXPECT_EQ(load_ui_prefs(file), UiPrefs{});
    auto refused = store_ui_prefs(file, light);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("over the limit"), std::string::npos) << refused.error().display();
    EXPECT_EQ(fs::file_size(file), std::uintmax_t{64} << 20) << "an unreadable file is left as it is";
}

TEST(HardenedFiles, AnUpdateAddressIsJudgedByItsHost) {
    for (const char* ok : {"https://a.b/x", "HTTPS://a.b/x", "http://127.0.0.1:8080/x", "http://localhost/x",
                           "http://[::1]:1/", "http://user@127.0.0.1:9/x"})
        EXPECT_TRUE(update::check_update_address(ok)) << ok;
    for (const char* bad :
         {"http://127.0.0.1:1@127.0.0.2:8/pkg", "http://localhost@evil.test/x", "http://127.0.0.1.evil.test/x",
          "http://127.0.0.2/x", "ftp://a/x", "file:///x", "https://", "not an address"})
        EXPECT_FALSE(update::check_update_address(bad)) << bad;
}

TEST(HardenedFiles, OnlyLoneSurrogatesAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"a":"\ud800"})", R"({"a":"\ufffd"})"},
        {R"({"a":"\udc00x"})", R"({"a":"\ufffdx"})"},
        {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},
        {R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},
        {R"({"a":"\ud800\u0041"})", R"({"a":"\ufffd\u0041"})"},
        {R"({"a":"\u00e9"})", R"({"a":"\u00e9"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_lone_surrogates(c.in), c.out) << c.in;
}

// The listing reads each recording's notes sidecar as private data of a known size: a huge one
// and another user's are passed over (no title shown) without being read; the user's own is shown.
TEST(HardenedFiles, TheListingReadsOnlyTheUsersOwnBoundedNotes) {
    test_support::TempDir tmp("hardened-listing");
    const fs::path rec = tmp.path() / "recordings";
    fs::create_directories(rec);
    const char* stems[] = {"2026-01-01T10-00-00", "2026-01-01T11-00-00", "2026-01-01T12-00-00"};
    for (const char* stem : stems) std::ofstream(rec / (std::string(stem) + ".mp4")) << "video";
    std::ofstream(rec / "2026-01-01T10-00-00.notes.json") << R"({"title":"Mine","summary":"","v":1})";
    const fs::path huge = rec / "2026-01-01T11-00-00.notes.json";
    std::ofstream(huge) << R"({"title":"Huge","summary":"")";
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    const fs::path theirs = rec / "2026-01-01T12-00-00.notes.json";
    std::ofstream(theirs) << R"({"title":"Theirs","summary":"","v":1})";
    const bool other_user = ::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0;

    const std::string listing = list_recordings_json(tmp.path(), std::nullopt);
    EXPECT_NE(listing.find("\"title\":\"Mine\""), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Huge"), std::string::npos) << listing;
    if (other_user) { EXPECT_EQ(listing.find("Theirs"), std::string::npos) << listing; }
}
