#include "engine/tools.h"

#include <cstdio>

#include "models.h"

namespace zorvik::engine {

int run_tool(const std::string& tool, const std::vector<std::string>& args) {
    if (tool == "--models") return run_models_command(args);
    std::fprintf(stderr, "zorvik-core: %s is not available in this build\n", tool.c_str());
    return 2;
}

}  // namespace zorvik::engine
