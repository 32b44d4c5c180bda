// The self-update flow without a display: signatures in minisign's form, version order, the
// release document, the package reader, the layout over the program's folder, and the whole
// check → download → verify → install against a stand-in release service on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/update_kit.h"
#include "update/install.h"
#include "update/package.h"
#include "update/release.h"
#include "update/signature.h"
#include "update/updater.h"
#include "zorvik/common/base64.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace zorvik::shell;
using namespace zorvik::shell::update;
using zorvik::shell::test::make_tar;
using zorvik::shell::test::SigningKey;
using zorvik::shell::test::TarItem;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

Status verify_text(const SigningKey& key, std::string_view sig_text, std::string_view data) {
    auto k = read_public_key(key.public_config());
    if (!k) return std::unexpected(k.error());
    auto s = read_signature(sig_text);
    if (!s) return std::unexpected(s.error());
    Blake2b512 h;
    h.update(data);
    return verify_signature(*k, *s, h.finish());
}

TEST(UpdateSignature, VerifiesOnlyTheSignedBytesAndCommentUnderTheRightKey) {
    SigningKey key, other;
    const std::string data = "the program's bytes";
    const std::string good = key.sign(data, "timestamp:1\tversion:1.0.0");
    EXPECT_TRUE(verify_text(key, good, data));

    std::string comment_changed = good;
    comment_changed.replace(comment_changed.find("version:1.0.0"), 13, "version:9.0.0");
    struct Case {
        const char* what;
        std::string sig, data;
        const SigningKey* key;
        const char* error;
    } cases[] = {
        {"one byte changed", good, "the program's bytez", &key, "does not verify"},
        {"empty data", good, "", &key, "does not verify"},
        {"another key's signature", other.sign(data, "version:1.0.0"), data, &key, "another key"},
        {"trusted comment edited", comment_changed, data, &key, "trusted comment does not verify"},
    };
    for (const auto& c : cases) {
        auto r = verify_text(*c.key, c.sig, c.data);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << c.what << ": " << r.error().message();
    }
}

TEST(UpdateSignature, ReadsTheKeyInEachFormAndRefusesMalformedText) {
    SigningKey key;
    const std::string file = key.public_file();
    const std::string line = file.substr(file.find('\n') + 1);
    for (const std::string& form : {key.public_config(), file, line}) {
        auto k = read_public_key(form);
        ASSERT_TRUE(k) << form;
        EXPECT_EQ(k->id, read_public_key(file)->id);
    }
    for (std::string_view bad : {"", "not base64!", "RWQ=", "untrusted comment: x\nAAAA\nBBBB\n"})
        EXPECT_FALSE(read_public_key(bad)) << bad;

    const std::string sig = key.sign("x", "version:1.0.0");
    auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(sig);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }();
    auto join = [](std::vector<std::string> l) {
        std::string s;
        for (auto& x : l) s += x + "\n";
        return s;
    };
    auto legacy = lines;
    {
        auto raw = *base64_decode(legacy[1]);
        raw[1] = 'd';
        legacy[1] = base64_encode(raw);
    }
    auto short_sig = lines;
    short_sig[1] = base64_encode(base64_decode(lines[1])->substr(0, 40));
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"three lines", join({lines[0], lines[1], lines[2]}), "not in minisign's form"},
        {"no trusted comment", join({lines[0], lines[1], "comment: x", lines[3]}), "not in minisign's form"},
        {"signature not base64", join({lines[0], "@@@@", lines[2], lines[3]}), "not Base64"},
        {"unhashed form", join(legacy), "not of its digest"},
        {"short signature", join(short_sig), "not 74"},
        {"short global signature", join({lines[0], lines[1], lines[2], "AAAA"}), "not 64"},
    };
    for (const auto& c : cases) {
        auto r = read_signature(c.text);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().display().find(c.error), std::string::npos) << c.what << ": " << r.error().display();
    }
    // CR LF endings read the same.
    std::string crlf;
    for (auto& l : lines) crlf += l + "\r\n";
    EXPECT_TRUE(read_signature(crlf));
}

TEST(UpdateRelease, OrdersVersionsAsReleasesAreNumbered) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"0.9.0", "0.9.0", 0},         {"0.9.1", "0.9.0", 1},
        {"0.10.0", "0.9.9", 1},        {"1.0.0", "0.99.99", 1},
        {"1.0.0-rc.1", "1.0.0", -1},   {"1.0.0-rc.2", "1.0.0-rc.10", -1},
        {"1.0.0-alpha", "1.0.0-1", 1}, {"1.0.0-rc.1.x", "1.0.0-rc.1", 1},
        {"1.0.0+build.5", "1.0.0", 0},
    };
    for (const auto& c : cases) {
        auto a = parse_version(c.a), b = parse_version(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
    }
    for (std::string_view bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-a..b", "1.0.0-a b",
                                 "99999999999999999999.0.0", "../1.0.0"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdateRelease, ReadsTheDocumentAndRefusesWhatCannotBeUsed) {
    SigningKey key;
    const std::string sig = key.sign("p", "version:1.0.0");
    auto doc = test::release_json("1.0.0", "Faster", "https://example.invalid/p.tar", sig, "linux-x86_64");
    auto r = read_release(doc, "linux-x86_64");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->version, "1.0.0");
    EXPECT_EQ(r->notes, "Faster");
    EXPECT_EQ(r->date, "2026-12-01T00:00:00Z");
    EXPECT_EQ(r->signature, sig);

    struct Case {
        const char* what;
        std::string body;
        const char* error;
    } cases[] = {
        {"html", "<html>Service Unavailable</html>", "not JSON"},
        {"array", "[1,2]", "not a JSON object"},
        {"no version", R"({"platforms":{}})", "names no version"},
        {"bad version", test::release_json("v1", "", "https://x/p", sig, "linux-x86_64"), "is not a version"},
        {"other platform", test::release_json("1.0.0", "", "https://x/p", sig, "windows-x86_64"), "not offered"},
        {"plain http elsewhere", test::release_json("1.0.0", "", "http://example.com/p", sig, "linux-x86_64"),
         "not an https address"},
        {"no url", R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"QQ=="}}})", "no package address"},
        {"signature not base64",
         R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x","signature":"@"}}})", "not Base64"},
    };
    for (const auto& c : cases) {
        auto got = read_release(c.body, "linux-x86_64");
        ASSERT_FALSE(got) << c.what;
        EXPECT_NE(got.error().display().find(c.error), std::string::npos) << c.what << ": " << got.error().display();
    }
    for (std::string_view ok : {"https://a.b/x", "http://127.0.0.1:8080/x", "http://localhost/x", "http://[::1]:1/"})
        EXPECT_TRUE(check_update_address(ok)) << ok;
    for (std::string_view bad : {"http://127.0.0.1.evil.com/x", "http://localhost.evil/x", "ftp://a/x", "file:///x"})
        EXPECT_FALSE(check_update_address(bad)) << bad;
}

Result<std::vector<PackageEntry>> index_of(const std::string& tar) {
    std::istringstream in(tar);
    return read_package_index(in);
}

TEST(UpdatePackage, ListsFilesAndFoldersAndRefusesUnsafeOrDamagedArchives) {
    const std::string long_name = std::string(120, 'd') + "/lib.so";
    auto ok = index_of(
        make_tar({{"./zorvik-ui", "UI", '0', 0755}, {"share/", "", '5'}, {"share/a.txt", "hello"}, {long_name, "x"}}));
    ASSERT_TRUE(ok) << ok.error().display();
    ASSERT_EQ(ok->size(), 4u);
    EXPECT_EQ((*ok)[0].path, "zorvik-ui");
    EXPECT_TRUE((*ok)[0].executable);
    EXPECT_EQ((*ok)[0].size, 2u);
    EXPECT_TRUE((*ok)[1].directory);
    EXPECT_EQ((*ok)[1].path, "share");
    EXPECT_FALSE((*ok)[2].executable);
    EXPECT_EQ((*ok)[3].path, long_name);

    std::string bad_sum = make_tar({{"a", "x"}});
    bad_sum[0] = 'b';
    std::string not_ustar = make_tar({{"a", "x"}});
    not_ustar.replace(257, 5, "gnutr");
    const std::string whole = make_tar({{"a", std::string(2000, 'x')}});
    struct Case {
        const char* what;
        std::string tar;
        const char* error;
    } cases[] = {
        {"absolute name", make_tar({{"/etc/passwd", "x"}}), "absolute"},
        {"parent step", make_tar({{"../evil", "x"}}), "\"..\" step"},
        {"parent step inside", make_tar({{"a/../../evil", "x"}}), "\"..\" step"},
        {"backslash", make_tar({{"a\\b", "x"}}), "backslash"},
        {"drive letter", make_tar({{"C:/x", "x"}}), "colon"},
        {"symbolic link", make_tar({{"a", "", '2'}}), "neither a file nor a folder"},
        {"extended header", make_tar({{"pax", "x", 'x'}}), "neither a file nor a folder"},
        {"twice", make_tar({{"a", "x"}, {"./a", "y"}}), "twice"},
        {"file and folder", make_tar({{"a", "x"}, {"a/b", "y"}}), "both as a file and as a folder"},
        {"empty", make_tar({}), "empty"},
        {"checksum", bad_sum, "checksum"},
        {"not ustar", not_ustar, "not a ustar"},
        {"cut in the data", whole.substr(0, 1024), "cut short"},
        {"no end marker", whole.substr(0, whole.size() - 1024), "cut short"},
        {"nothing", "", "cut short"},
    };
    for (const auto& c : cases) {
        auto r = index_of(c.tar);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().display().find(c.error), std::string::npos) << c.what << ": " << r.error().display();
    }
}

struct InstallFolder {
    test_support::TempDir tmp{"update-install"};
    fs::path dir = tmp.path() / "app";
    fs::path package = tmp.path() / "p.tar";
    InstallFolder() {
        fs::create_directories(dir);
        std::ofstream(dir / "zorvik-ui") << "old ui";
        std::ofstream(dir / "zorvik-core") << "old core";
    }
    Status install(const std::vector<TarItem>& items) {
        std::ofstream(package, std::ios::binary) << make_tar(items);
        std::ifstream in(package, std::ios::binary);
        auto idx = read_package_index(in);
        if (!idx) return std::unexpected(idx.error());
        return install_package(package, *idx, dir);
    }
    // The folder's names and contents, work folders included.
    std::string listing() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir));
        std::sort(names.begin(), names.end());
        for (const auto& n : names) out += n + (fs::is_regular_file(dir / n) ? "=" + slurp(dir / n) : "/") + "\n";
        return out;
    }
};

TEST(UpdateInstall, ReplacesTheProgramsFilesAndLeavesNoWorkFolder) {
    InstallFolder f;
    ASSERT_TRUE(f.install({{"zorvik-ui", "new ui", '0', 0755}, {"lib/", "", '5'}, {"lib/x.so", "so"}}));
    EXPECT_EQ(f.listing(), "lib/\nlib/x.so=so\nzorvik-core=old core\nzorvik-ui=new ui\n");
    EXPECT_NE(fs::status(f.dir / "zorvik-ui").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(f.dir / "lib/x.so").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(UpdateInstall, AFailureHalfWayPutsEverythingBack) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;
        std::vector<TarItem> items;
        const char* error;
    } cases[] = {
        {"a folder where the second file goes",
         [](const fs::path& d) {
             fs::remove(d / "zorvik-core");
             fs::create_directories(d / "zorvik-core");
         },
         {{"zorvik-ui", "new ui"}, {"zorvik-core", "new core"}},
         "is a folder"},
        {"a link to outside as a folder step",
         [](const fs::path& d) { fs::create_directory_symlink(d.parent_path(), d / "lib"); },
         {{"zorvik-ui", "new ui"}, {"lib/evil", "x"}},
         "in the way"},
        {"a file as a folder step",
         [](const fs::path& d) { std::ofstream(d / "lib") << "f"; },
         {{"zorvik-ui", "new ui"}, {"new/", "", '5'}, {"lib/x", "x"}},
         "in the way"},
    };
    for (const auto& c : cases) {
        InstallFolder f;
        c.arrange(f.dir);
        const std::string before = f.listing();
        auto r = f.install(c.items);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << c.what << ": " << r.error().message();
        EXPECT_EQ(f.listing(), before) << c.what;
        EXPECT_FALSE(fs::exists(f.tmp.path() / "evil")) << c.what;
    }
}

// ---- the whole flow against a stand-in release service ----

struct Service {
    SigningKey key;
    std::string document;  // served at /release/latest.json ("" answers 204)
    std::string package;   // served at /p.tar
    std::function<void(const httplib::Request&, httplib::Response&)> package_handler;
    test_support::StandIn server{[this](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/release/latest.json") {
            if (document.empty())
                res.status = 204;
            else
                test_support::reply(res, 200, document);
        } else if (req.path == "/p.tar") {
            if (package_handler)
                package_handler(req, res);
            else
                res.set_content(package, "application/x-tar");
        } else {
            res.status = 404;
        }
    }};

    std::string url() const { return server.base() + "/p.tar"; }
    // Offers `version` with a package signed as `signed_version` by `signer`.
    void offer(const std::string& version, const std::string& signed_version, const std::vector<TarItem>& items,
               const SigningKey* signer = nullptr) {
        package = make_tar(items);
        const std::string sig = (signer ? *signer : key).sign(package, "timestamp:1\tversion:" + signed_version);
        document = test::release_json(version, "Faster start", url(), sig, build_platform());
    }
};

struct Fixture {
    Service svc;
    test_support::TempDir tmp{"update-flow"};
    fs::path dir = tmp.path() / "app";
    fs::path data = tmp.path() / "data";
    Fixture() {
        fs::create_directories(dir);
        std::ofstream(dir / "zorvik-ui") << "old ui";
    }
    Updater updater(std::string key = {}) {
        auto s = update_settings(svc.server.base() + "/release/latest.json",
                                 key.empty() ? svc.key.public_config() : key, "0.9.0", dir, "zorvik-ui", data);
        s.low_speed_seconds = 1;
        return Updater(std::move(s));
    }
    std::vector<std::string> events;
    Status install(Updater& u) {
        return u.download_and_install([&](const DownloadEvent& e) { events.push_back(download_event_json(e)); });
    }
    std::vector<fs::path> kept() const {
        std::vector<fs::path> out;
        if (fs::exists(data / "updates"))
            for (const auto& e : fs::directory_iterator(data / "updates")) out.push_back(e.path());
        return out;
    }
};

TEST(UpdateFlow, ChecksDownloadsWithProgressVerifiesAndInstalls) {
    test_support::EnvScope env;
    env.unset_all({"ZORVIK_UPDATE_ENDPOINT", "ZORVIK_UPDATE_PUBKEY"});
    Fixture f;
    f.svc.offer("0.9.1", "0.9.1", {{"zorvik-ui", std::string(300000, 'N'), '0', 0755}});
    auto u = f.updater();
    auto found = u.check();
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_TRUE(*found);
    EXPECT_EQ(update_json(**found),
              R"({"version":"0.9.1","currentVersion":"0.9.0","body":"Faster start","date":"2026-12-01T00:00:00Z"})");
    ASSERT_TRUE(f.install(u)) << f.install(u).error().display();
    EXPECT_EQ(slurp(f.dir / "zorvik-ui"), std::string(300000, 'N'));
    ASSERT_GE(f.events.size(), 3u);
    EXPECT_EQ(f.events.front(),
              fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", f.svc.package.size()));
    EXPECT_EQ(f.events.back(), R"({"event":"Finished"})");
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i + 1 < f.events.size(); ++i) {
        auto v = json::parse(f.events[i]);
        ASSERT_TRUE(v);
        sum += *v->find_last("data")->find_last("chunkLength")->as_unsigned();
    }
    EXPECT_EQ(sum, f.svc.package.size());
    EXPECT_TRUE(f.kept().empty());
    // Installed: the same update is not installed twice.
    auto again = f.install(u);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("check for updates first"), std::string::npos);
}

TEST(UpdateFlow, NothingNewerIsNoUpdate) {
    Fixture f;
    auto u = f.updater();
    auto none = u.check();
    ASSERT_TRUE(none) << none.error().display();
    EXPECT_FALSE(*none);
    for (const char* v : {"0.9.0", "0.8.5", "0.9.0-rc.1"}) {
        f.svc.offer(v, v, {{"zorvik-ui", "x"}});
        auto r = u.check();
        ASSERT_TRUE(r) << v;
        EXPECT_FALSE(*r) << v;
    }
}

TEST(UpdateFlow, EveryRefusalLeavesTheProgramAsItWas) {
    SigningKey stranger;
    auto stall = [](Service& s) {
        s.package_handler = [&s](const httplib::Request&, httplib::Response& res) {
            const std::string body = s.package;
            res.set_content_provider(body.size(), "application/x-tar",
                                     [&s, body](std::size_t off, std::size_t, httplib::DataSink& sink) {
                                         if (off == 0) return sink.write(body.data(), body.size() / 2);
                                         s.server.stall(std::chrono::seconds(20));
                                         return false;
                                     });
        };
    };
    auto cut = [](Service& s) {
        s.package_handler = [&s](const httplib::Request&, httplib::Response& res) {
            const std::string body = s.package;
            res.set_content_provider(body.size(), "application/x-tar",
                                     [body](std::size_t off, std::size_t, httplib::DataSink& sink) {
                                         if (off == 0) return sink.write(body.data(), body.size() / 3);
                                         return false;
                                     });
        };
    };
    const std::vector<TarItem> good{{"zorvik-ui", std::string(200000, 'N'), '0', 0755}};
    struct Case {
        const char* what;
        std::function<void(Service&, const SigningKey&)> arrange;
        const char* error;
        bool check_fails = false;
    } cases[] = {
        {"signed by another key", [&](Service& s, const SigningKey&) { s.offer("0.9.1", "0.9.1", good, &stranger); },
         "another key"},
        {"bytes swapped after signing",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", good);
             s.package[600] ^= 1;
         },
         "does not verify"},
        {"cut short in transfer",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", good);
             cut(s);
         },
         "cut short"},
        {"stalled",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", good);
             stall(s);
         },
         "stalled"},
        {"an old package announced as new", [&](Service& s, const SigningKey&) { s.offer("1.0.0", "0.8.0", good); },
         "a downgrade is refused"},
        {"signed for another version", [&](Service& s, const SigningKey&) { s.offer("1.0.0", "0.9.5", good); },
         "signed as version 0.9.5"},
        {"a path out of the folder",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", {{"zorvik-ui", "x"}, {"../evil", "x"}});
         },
         "\"..\" step"},
        {"no program in it",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", {{"readme", "x"}});
         },
         "holds no zorvik-ui"},
        {"garbage from the service", [&](Service& s, const SigningKey&) { s.document = "\x89PNG garbage {{{"; },
         "not JSON", true},
        {"package not found",
         [&](Service& s, const SigningKey&) {
             s.offer("0.9.1", "0.9.1", good);
             s.package_handler = [](const httplib::Request&, httplib::Response& res) { res.status = 404; };
         },
         "status 404"},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f.svc, f.svc.key);
        auto u = f.updater();
        auto found = u.check();
        if (c.check_fails) {
            ASSERT_FALSE(found) << c.what;
            EXPECT_NE(found.error().display().find(c.error), std::string::npos)
                << c.what << ": " << found.error().display();
        } else {
            ASSERT_TRUE(found && *found) << c.what;
            auto r = f.install(u);
            ASSERT_FALSE(r) << c.what;
            EXPECT_NE(r.error().display().find(c.error), std::string::npos) << c.what << ": " << r.error().display();
        }
        EXPECT_EQ(slurp(f.dir / "zorvik-ui"), "old ui") << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(f.dir), fs::directory_iterator()), 1) << c.what;
        EXPECT_TRUE(f.kept().empty()) << c.what;
        EXPECT_FALSE(fs::exists(f.tmp.path() / "evil")) << c.what;
    }
}

TEST(UpdateFlow, AFolderThatCannotBeWrittenKeepsTheVerifiedPackageAndSaysWhere) {
    Fixture f;
    f.svc.offer("0.9.1", "0.9.1", {{"zorvik-ui", "new ui", '0', 0755}});
    auto s = update_settings(f.svc.server.base() + "/release/latest.json", f.svc.key.public_config(), "0.9.0",
                             f.dir / "zorvik-ui" / "not-a-folder", "zorvik-ui", f.data);
    Updater u(std::move(s));
    ASSERT_TRUE(u.check());
    auto r = f.install(u);
    ASSERT_FALSE(r);
    auto kept = f.kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(r.error().message().find("cannot write to"), std::string::npos) << r.error().message();
    EXPECT_NE(r.error().message().find("the verified package is kept at " + display_path(kept[0])), std::string::npos)
        << r.error().message();
    EXPECT_EQ(slurp(kept[0]), f.svc.package);
    EXPECT_EQ(slurp(f.dir / "zorvik-ui"), "old ui");
}

TEST(UpdateFlow, WithoutAnAddressOrKeyEveryCallSaysSo) {
    test_support::EnvScope env;
    env.unset_all({"ZORVIK_UPDATE_ENDPOINT", "ZORVIK_UPDATE_PUBKEY"});
    for (auto [endpoint, key] :
         {std::pair{"", ""}, std::pair{"https://a.b/release/latest.json", ""}, std::pair{"", "key"}}) {
        Updater u(update_settings(endpoint, key, "0.9.0", "/nonexistent", "zorvik-ui", "/nonexistent"));
        auto c = u.check();
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error().display(),
                  "this build carries no release address or signing key, so it cannot update itself");
        auto i = u.download_and_install([](const DownloadEvent&) {});
        ASSERT_FALSE(i);
        EXPECT_EQ(i.error().display(), c.error().display());
    }
    Updater broken(update_settings("https://a.b/x", "AAAA", "0.9.0", "/nonexistent", "zorvik-ui", "/nonexistent"));
    auto c = broken.check();
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().display().find("signing key is unusable"), std::string::npos);
}

}  // namespace

namespace {

// The two halves as a page may call them: the download keeps the verified package and changes
// nothing of the program; the install lays it out. An install with nothing downloaded, or a
// second one, says why.
TEST(UpdateFlow, DownloadKeepsTheVerifiedPackageForTheInstall) {
    test_support::EnvScope env;
    env.unset_all({"ZORVIK_UPDATE_ENDPOINT", "ZORVIK_UPDATE_PUBKEY"});
    Fixture f;
    f.svc.offer("0.9.1", "0.9.1", {{"zorvik-ui", "new ui", '0', 0755}});
    auto u = f.updater();
    ASSERT_TRUE(u.check());
    const auto nothing = "there is no downloaded update to install: download it first";
    auto early = u.install();
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().display(), nothing);

    auto got = u.download([&](const DownloadEvent& e) { f.events.push_back(download_event_json(e)); });
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(f.events.back(), R"({"event":"Finished"})");
    EXPECT_EQ(slurp(f.dir / "zorvik-ui"), "old ui");
    const auto kept = f.kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(slurp(kept[0]), f.svc.package);

    auto done = u.install();
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(slurp(f.dir / "zorvik-ui"), "new ui");
    EXPECT_TRUE(f.kept().empty());
    auto again = u.install();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), nothing);
}

// A download that fails verification keeps nothing, so there is nothing to install.
TEST(UpdateFlow, ARefusedDownloadLeavesNothingToInstall) {
    Fixture f;
    SigningKey stranger;
    f.svc.offer("0.9.1", "0.9.1", {{"zorvik-ui", "new ui", '0', 0755}}, &stranger);
    auto u = f.updater();
    ASSERT_TRUE(u.check());
    auto got = u.download([](const DownloadEvent&) {});
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().display().find("another key"), std::string::npos) << got.error().display();
    EXPECT_TRUE(f.kept().empty());
    auto i = u.install();
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error().display(), "there is no downloaded update to install: download it first");
    EXPECT_EQ(slurp(f.dir / "zorvik-ui"), "old ui");
}

}  // namespace
