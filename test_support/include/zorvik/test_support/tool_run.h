#pragma once
// Runs a program as a terminal would, with its standard output and error captured apart.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zorvik::test_support {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// `exe args`, its output kept in files under `dir`.
inline ToolRun run_tool(const std::string& exe, const std::string& args, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
    const std::string cmd = exe + " " + args + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

}  // namespace zorvik::test_support
