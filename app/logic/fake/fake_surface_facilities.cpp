#include "fake_surface_facilities.h"

#include <fmt/format.h>

#include "shell/unbuilt.h"

namespace zorvik::shell {

void FakeSurfaceFacilities::log(std::string call) {
    std::lock_guard l(mu_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> FakeSurfaceFacilities::calls() const {
    std::lock_guard l(mu_);
    return calls_;
}

Status FakeSurfaceFacilities::unminimise(std::string_view label) {
    log(fmt::format("unminimise {}", label));
    return unavailable("unminimising");
}

SurfaceFacilities::Foreground FakeSurfaceFacilities::foreground() {
    log("foreground");
    return {};
}

Status FakeSurfaceFacilities::copy_text(std::string_view text) {
    log(fmt::format("copy_text {}", text));
    return unavailable("the clipboard");
}

Status FakeSurfaceFacilities::copy_png(std::string_view png) {
    log(fmt::format("copy_png {} bytes", png.size()));
    return unavailable("the clipboard");
}

std::optional<Rect> FakeSurfaceFacilities::virtual_screen() {
    log("virtual_screen");
    return std::nullopt;
}

Result<std::vector<SurfaceFacilities::Monitor>> FakeSurfaceFacilities::monitors() {
    log("monitors");
    return unavailable("the screen list");
}

Status FakeSurfaceFacilities::open_path(const std::filesystem::path& path) {
    log(fmt::format("open_path {}", path.string()));
    return unavailable("opening files");
}

Status FakeSurfaceFacilities::reveal_path(const std::filesystem::path& path) {
    log(fmt::format("reveal_path {}", path.string()));
    return unavailable("the file manager");
}

void FakeSurfaceFacilities::open_scratchpad() { log("open_scratchpad"); }

void FakeSurfaceFacilities::set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) {
    log(fmt::format("menubar_shape {} {}", menubar_shape_debug(shape), seq));
}

void FakeSurfaceFacilities::reapply_menubar_position() { log("reapply_menubar_position"); }

std::optional<std::filesystem::path> FakeSurfaceFacilities::program_path() {
    log("program_path");
    return std::nullopt;
}

}  // namespace zorvik::shell
