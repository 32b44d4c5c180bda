#pragma once
// Root reads and writes through any file mode. A test of a folder the user may not read runs its
// program with that override taken away, so the program meets the mode as a user would.
#include <unistd.h>

#include <string>
#include <vector>

namespace zorvik::test_support {

// `args` (program first) as they start a child that the file modes hold: unchanged for an
// ordinary user; for root, behind setpriv without the capabilities that pass over modes.
inline std::vector<std::string> bound_by_modes(std::vector<std::string> args) {
    if (::geteuid() != 0) return args;
    std::vector<std::string> out{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                 "--inh-caps=-dac_override,-dac_read_search", "--"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace zorvik::test_support
