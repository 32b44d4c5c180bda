// The shell's file and address checks on their own: the preferences' damaged copy is a copy of
// the bytes even when the file is a link, an oversized file is not loaded, an update address
// is judged by the host a transfer would reach, a page's call text with lone surrogates
// is masked only where it could not be read, and an asset is opened only as private data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recording/listing.h"
#include "shell/json_text.h"
#include "surface/app_config.h"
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

// An asset is the user's own regular file of a bounded size inside the scope, judged on what was
// opened: the reason names why anything else is refused, and opening a FIFO does not wait.
TEST(HardenedFiles, AnAssetOpensOnlyAsTheUsersOwnSmallFileInTheScope) {
    test_support::TempDir tmp("hardened-asset");
    const fs::path home = tmp.path();
    const fs::path z = home / ".zorvik";
    fs::create_directories(z / "icons");
    std::ofstream(z / "icons" / "mine.png") << "png";
    fs::create_symlink(z / "icons" / "mine.png", z / "linked.png");
    std::ofstream(z / "huge.png") << "png";
    fs::resize_file(z / "huge.png", kMaxAssetBytes + 1);
    std::ofstream(z / "theirs.png") << "png";
    const bool other_user = ::geteuid() == 0 && ::chown((z / "theirs.png").c_str(), 65534, 65534) == 0;
    ASSERT_EQ(::mkfifo((z / "fifo.png").c_str(), 0600), 0);
    std::ofstream(home / "outside.png") << "png";
    fs::create_symlink(home / "outside.png", z / "out.png");

    struct Case {
        fs::path path;
        const char* refusal;  // nullptr: opened
    } cases[] = {
        {z / "icons" / "mine.png", nullptr},
        {z / "linked.png", nullptr},
        {z / "huge.png", "over the limit"},
        {z / "fifo.png", "not a regular file"},
        {z / "icons", "Is a directory"},
        {z / "out.png", "is outside the allowed folder"},
        {z / ".." / "outside.png", "is outside the allowed folder"},
        {z, "is outside the allowed folder"},
        {z / "none.png", "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto opened = open_asset(home, c.path.string());
        if (!c.refusal) {
            ASSERT_TRUE(opened) << c.path << ": " << opened.error();
            EXPECT_EQ(opened->path, fs::canonical(z / "icons" / "mine.png"));
            char buf[8] = {};
            EXPECT_EQ(::read(::fileno(opened->file.get()), buf, sizeof buf), 3) << "read from its start";
            EXPECT_STREQ(buf, "png");
        } else {
            ASSERT_FALSE(opened) << c.path;
            EXPECT_NE(opened.error().find(c.refusal), std::string::npos) << c.path << ": " << opened.error();
        }
    }
    if (other_user) {
        auto theirs = open_asset(home, (z / "theirs.png").string());
        ASSERT_FALSE(theirs);
        EXPECT_NE(theirs.error().find("another user"), std::string::npos) << theirs.error();
    }
}

// With no home to keep its files in and a TMPDIR that names no folder, the shell still finds
// where its files go (the system's temporary folder) rather than ending on the spot.
TEST(HardenedFiles, TheShellsPathsNeedNoUsableTemporaryFolder) {
    test_support::EnvScope env;
    env.unset_all({"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"});
    env.set("TMPDIR", "/nonexistent/zorvik-tmp");
    const SurfacePaths p = default_surface_paths();
    EXPECT_EQ(p.ui_prefs, fs::path("/tmp/Zorvik/ui-prefs.json"));
    EXPECT_EQ(p.first_run, fs::path("/tmp/Zorvik/first-run"));
}
