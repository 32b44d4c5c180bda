// What the release service and an update package can send, on arbitrary bytes: the release
// document, the signature and key texts, versions and the package's index never crash, and a
// package index only ever names paths that stay inside the install folder.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "update/package.h"
#include "update/release.h"
#include "update/signature.h"

using namespace zorvik::shell::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (auto r = read_release(raw, "linux-x86_64")) {
        if (!parse_version(r->version) || !check_update_address(r->url)) __builtin_trap();
        (void)read_signature(r->signature);
    }
    if (auto s = read_signature(raw)) (void)verify_signature(PublicKey{}, *s, Digest512{});
    (void)read_public_key(raw);
    if (auto a = parse_version(raw), b = parse_version("0.9.0"); a && b)
        if (compare_versions(*a, *b) != -compare_versions(*b, *a)) __builtin_trap();

    std::istringstream in{std::string(raw)};
    if (auto index = read_package_index(in))
        for (const auto& e : *index) {
            const std::string& p = e.path;
            if (p.empty() || p.front() == '/' || p.back() == '/' || p.find('\\') != std::string::npos) __builtin_trap();
            if (p == ".." || p.starts_with("../") || p.ends_with("/..") || p.find("/../") != std::string::npos)
                __builtin_trap();
            if (e.offset % 512 != 0 || e.offset > size) __builtin_trap();
        }
    return 0;
}
