// The recogniser's compute threads meet at a barrier after every graph node. Spinning there
// is fine on an idle machine, but when other programs hold the cores a spinning thread burns
// the slice that the thread it waits for needs, and a 300 ms decode turns into seconds.
// OpenMP reads its wait policy once, when it is loaded, so the choice is made before any
// shared library starts: a short spin, then sleep. A user's own setting is left alone.
// Linked into the programs that decode, never into a library.
#include <cstdlib>

namespace {

void short_spin_then_sleep(int, char**, char**) {
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
        ::setenv("GOMP_SPINCOUNT", "1000", 0);
}

// Runs before the constructors of shared libraries (libgomp reads its settings in its own).
__attribute__((section(".preinit_array"), used)) void (*const run_first)(int, char**, char**) = short_spin_then_sleep;

}  // namespace
