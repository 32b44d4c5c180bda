// A scripted stand-in for zorvik-core. The bridge starts it as "<exe> --ipc"; what it does
// comes from the file named by ZORVIK_FAKE_CORE_SCRIPT, one step a line:
//   out <text>      prints the text and LF on standard output
//   err <text>      the same on standard error
//   hex <bytes>     writes raw bytes (hex digits, e.g. 7b0aff0a) on standard output
//   hexerr <bytes>  the same on standard error
//   sleep <ms>      waits
//   pidfile <path>  writes its process id to the file
//   cwd             prints {"type":"cwd","path":"<working folder>"}
//   echo            answers each input line with {"type":"echo","line":"..."} until the input
//                   ends or a shutdown line arrives; every input line is appended to the file
//                   named by ZORVIK_FAKE_CORE_STDIN when set
//   follow <path>   prints every line appended to the file as it comes, for ever (the test
//                   writes the engine's events there when it is ready for them)
//   hang            waits for ever, ignoring its input and the shutdown line
//   signal <n>      ends by that signal
//   exit <code>     ends with that code (also the end of the script: exit 0)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

void out_line(FILE* f, const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '"' || c == '\\') o.push_back('\\');
        o.push_back(c);
    }
    return o;
}

}  // namespace

int main() {
    const char* script = std::getenv("ZORVIK_FAKE_CORE_SCRIPT");
    if (!script) {
        std::fprintf(stderr, "no ZORVIK_FAKE_CORE_SCRIPT\n");
        return 2;
    }
    std::ifstream in(script);
    std::string step;
    while (std::getline(in, step)) {
        const auto sp = step.find(' ');
        const std::string cmd = step.substr(0, sp);
        const std::string arg = sp == std::string::npos ? "" : step.substr(sp + 1);
        if (cmd == "out") {
            out_line(stdout, arg);
        } else if (cmd == "err") {
            out_line(stderr, arg);
        } else if (cmd == "hex" || cmd == "hexerr") {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < arg.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(arg.substr(i, 2), nullptr, 16)));
            FILE* f = cmd == "hex" ? stdout : stderr;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fflush(f);
        } else if (cmd == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        } else if (cmd == "pidfile") {
            std::ofstream(arg) << getpid() << "\n";
        } else if (cmd == "cwd") {
            char buf[4096];
            out_line(stdout, std::string(R"({"type":"cwd","path":")") + escape(getcwd(buf, sizeof buf)) + "\"}");
        } else if (cmd == "echo") {
            const char* log = std::getenv("ZORVIK_FAKE_CORE_STDIN");
            std::string line;
            while (std::getline(std::cin, line)) {
                if (log) std::ofstream(log, std::ios::app) << line << "\n";
                out_line(stdout, R"({"type":"echo","line":")" + escape(line) + "\"}");
                if (line.find("\"shutdown\"") != std::string::npos) break;
            }
        } else if (cmd == "follow") {
            std::ifstream f(arg);
            std::string line;
            for (;;) {
                if (std::getline(f, line)) {
                    out_line(stdout, line);
                } else {
                    f.clear();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        } else if (cmd == "hang") {
            signal(SIGTERM, SIG_IGN);
            for (;;) pause();
        } else if (cmd == "signal") {
            signal(std::stoi(arg), SIG_DFL);
            raise(std::stoi(arg));
        } else if (cmd == "exit") {
            return std::stoi(arg);
        }
    }
    return 0;
}
