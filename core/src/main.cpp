// zorvik-core entry point.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "engine/startup.h"
#include "events/output.h"
#include "zorvik/platform/compute_wait.h"
#include "zorvik/platform/std_stream.h"

int main(int argc, char** argv) {
    // Before anything else: this may start the program again with the compute threads'
    // wait policy in place.
    zorvik::platform::settle_compute_wait_policy(argv);
    // A closed standard output must never kill the engine.
    zorvik::platform::ignore_broken_pipe();
    const int code = zorvik::engine::engine_main(argc, argv);
    // Threads that the stop leaves running (the hook listener, the pollers) may be inside a
    // library call; tearing the libraries down under them crashed a start with closed input
    // about once in a thousand. Everything the engine keeps is written by now, so flush the
    // streams and end without running the libraries' destructors.
    // Only the output streams: the stdin reader may sit in a read holding standard input's lock.
    // Standard output's writer first: a tool's last lines may still wait in its queue.
    (void)zorvik::events::flush_standard_output();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
