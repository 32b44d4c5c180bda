// zorvik-core entry point.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "models.h"
#include "models/command.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--models") {
        zorvik::models::set_model_env_defaults();
        return zorvik::models::run_models_command(std::span(args).subspan(1), std::cout, std::cerr);
    }
    std::puts("zorvik-core 0.9.0");
    return 0;
}
