#pragma once
// A folder of the current user's alone for files handed to other programs (payload files of
// command buttons, lists and logs of helper programs), so that nobody else can read them,
// plant them or guess their names.
#include <filesystem>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// $XDG_RUNTIME_DIR/zorvik when that folder is set, else "zorvik-<user id>" in the system's
// temporary folder; created with mode 0700 when missing. An existing folder that is a link or
// belongs to somebody else is refused; one of ours that others may enter is closed first.
Result<std::filesystem::path> private_temp_dir();

// The checks behind it, for another program's folder of the same kind: creates `dir` 0700 when
// missing; refuses a link, a non-folder or somebody else's folder ("… belongs to another user");
// closes one of ours that others may enter.
Status own_private_folder(const std::filesystem::path& dir);

// Creates "<prefix><random><suffix>" in `dir` exclusively (never through a link), readable by
// the owner only, and writes `bytes` to it. The random part is 32 hexadecimal digits.
Result<std::filesystem::path> create_private_file(const std::filesystem::path& dir, std::string_view prefix,
                                                  std::string_view suffix, std::string_view bytes);

}  // namespace zorvik::platform
