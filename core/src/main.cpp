// zorvik-core entry point.
#include <csignal>
#include <cstdio>

int main(int, char**) {
    std::signal(SIGPIPE, SIG_IGN);
    std::puts("zorvik-core 0.9.0");
    return 0;
}
