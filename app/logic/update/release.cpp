#include "update/release.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "zorvik/common/base64.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/text.h"

namespace zorvik::shell::update {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> number(std::string_view s) {
    // No leading zeros, as versions are written.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

const std::string* string_member(const json::Value& obj, std::string_view key) {
    const json::Value* v = obj.find_last(key);
    return v ? v->as_string() : nullptr;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    auto bad = [&] { return failf("\"{}\" is not a version", text); };
    if (text.size() > 128) return bad();
    std::string_view s = text;
    if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
    std::string_view pre;
    if (auto dash = s.find('-'); dash != std::string_view::npos) {
        pre = s.substr(dash + 1);
        s = s.substr(0, dash);
        if (pre.empty()) return bad();
    }
    auto parts = split(s, '.');
    if (parts.size() != 3) return bad();
    Version v;
    auto a = number(parts[0]), b = number(parts[1]), c = number(parts[2]);
    if (!a || !b || !c) return bad();
    v.major = *a;
    v.minor = *b;
    v.patch = *c;
    if (!pre.empty())
        for (auto id : split(pre, '.')) {
            if (id.empty()) return bad();
            for (char ch : id)
                if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-'))
                    return bad();
            v.pre.emplace_back(id);
        }
    return v;
}

int compare_versions(const Version& a, const Version& b) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A pre-release comes before its release.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
        if (an && bn) {
            if (a.pre[i].size() != b.pre[i].size()) return cmp(a.pre[i].size(), b.pre[i].size());
        } else if (an != bn) {
            return an ? -1 : 1;
        }
        if (int c = a.pre[i].compare(b.pre[i])) return c < 0 ? -1 : 1;
    }
    return cmp(a.pre.size(), b.pre.size());
}

Result<Release> read_release(std::string_view body, std::string_view platform) {
    auto doc = json::parse(body);
    if (!doc) return failf("the release service answered with something that is not JSON ({})", doc.error().message);
    if (!doc->as_object()) return fail("the release service's answer is not a JSON object");
    Release r;
    const std::string* version = string_member(*doc, "version");
    if (!version) return fail("the release service's answer names no version");
    auto v = parse_version(*version);
    if (!v) return std::unexpected(v.error().context("the release service's answer is unusable"));
    r.version = *version;
    if (const std::string* n = string_member(*doc, "notes")) r.notes = *n;
    if (const std::string* d = string_member(*doc, "pub_date")) r.date = *d;
    const json::Value* platforms = doc->find_last("platforms");
    const json::Value* entry = platforms && platforms->as_object() ? platforms->find_last(platform) : nullptr;
    if (!entry || !entry->as_object()) return failf("version {} is not offered for {}", r.version, platform);
    const std::string* url = string_member(*entry, "url");
    const std::string* sig = string_member(*entry, "signature");
    if (!url || url->empty()) return failf("the release service gives no package address for {}", platform);
    if (!sig || sig->empty()) return failf("the release service gives no signature for {}", platform);
    if (auto a = check_update_address(*url); !a) return std::unexpected(a.error());
    auto text = base64_decode(*sig);
    if (!text) return std::unexpected(text.error().context("the package's signature is not Base64"));
    r.url = *url;
    r.signature = std::move(*text);
    return r;
}

Status check_update_address(std::string_view url) {
    auto refused = [&] { return failf("{} is not an https address", debug_quoted(url)); };
    // Judged as the transfer will read it, so text before an "@" or in an odd spelling cannot
    // pass for the host.
    if (url.find('\0') != std::string_view::npos) return refused();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return fail("could not read an address (out of memory)");
    if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return refused();
    auto part = [&](CURLUPart which) {
        char* got = nullptr;
        std::string out;
        if (curl_url_get(u.get(), which, &got, 0) == CURLUE_OK && got != nullptr) out = got;
        curl_free(got);
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    const std::string host = part(CURLUPART_HOST);
    if (host.empty()) return refused();
    if (scheme == "https") return {};
    if (scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]")) return {};
    return refused();
}

}  // namespace zorvik::shell::update
