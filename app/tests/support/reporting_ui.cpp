// A stand-in for a newer zorvik-ui, shipped inside the update tests' packages: it writes the
// version it was built as and its arguments to $ZORVIK_TEST_REPORT, then ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = std::getenv("ZORVIK_TEST_REPORT");
    if (!path) return 2;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return 3;
    std::fprintf(f, "version 0.9.1 args");
    for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
    std::fprintf(f, "\n");
    return std::fclose(f) == 0 ? 0 : 4;
}
