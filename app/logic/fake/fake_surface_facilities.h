#pragma once
// The command bodies' desktop operations for tests, written to a call log ("open_scratchpad",
// "open_path /x", "menubar_shape pill 3", ...). Queries a test does not set answer as a desktop
// without them would: "... is not available on this desktop", or nothing.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "surface/surface.h"

namespace zorvik::shell {

class FakeSurfaceFacilities : public SurfaceFacilities {
public:
    Status unminimise(std::string_view label) override;
    Foreground foreground() override;
    Status copy_text(std::string_view text) override;
    Status copy_png(std::string_view png) override;
    std::optional<Rect> virtual_screen() override;
    Result<std::vector<Monitor>> monitors() override;
    Status open_path(const std::filesystem::path& path) override;
    Status reveal_path(const std::filesystem::path& path) override;
    void open_scratchpad() override;
    void set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) override;
    void reapply_menubar_position() override;
    std::optional<std::filesystem::path> program_path() override;

    std::vector<std::string> calls() const;

protected:
    void log(std::string call);

private:
    mutable std::mutex mu_;
    std::vector<std::string> calls_;
};

}  // namespace zorvik::shell
