// zorvik-core entry point.
#include <csignal>

#include "engine/startup.h"

int main(int argc, char** argv) {
    // A closed standard output must never kill the engine.
    std::signal(SIGPIPE, SIG_IGN);
    return zorvik::engine::engine_main(argc, argv);
}
