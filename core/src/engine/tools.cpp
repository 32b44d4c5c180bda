#include "engine/tools.h"

#include <iostream>
#include <span>

#include "engine/focus_tool.h"
#include "models/models.h"
#include "models/command.h"

namespace zorvik::engine {

int run_tool(const std::string& tool, const std::vector<std::string>& args) {
    if (tool == "--models") return models::run_models_command(std::span(args).subspan(2), std::cout, std::cerr);
    if (tool == "--focus") return run_focus_tool(args, std::cout, std::cerr);
    return 2;  // not a row of the tool tables
}

}  // namespace zorvik::engine
