#!/usr/bin/env bash
# Every file the programs open goes through the file facility (common/src/fs.cpp, with its
# policies for private data, files the user names, logs and exports). This fails when product
# code opens a file by itself: fopen, file streams, open(). The exceptions are listed below,
# each with its reason.
# Usage: tools/check_file_access.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# "file|text on the line|why it may open the file itself"
allowed=(
  "platform/linux/process_linux.cpp|\"/dev/null\"|the null device for a child's unused streams"
  "platform/linux/process_linux.cpp|::open(path, O_RDONLY|a process's own /proc entries, read to find its children"
  "platform/linux/processors_linux.cpp|\"/proc/stat\"|the kernel's processor counters under /proc"
  "platform/linux/trash_linux.cpp|O_CREAT | O_EXCL|the trash's .trashinfo record, created exclusively as the trash specification asks"
  "platform/linux/private_temp_linux.cpp|O_CREAT | O_EXCL | O_NOFOLLOW|the private temporary file facility itself (exclusive, no link, 0600)"
  "platform/linux/ocr_tesseract.cpp|fopen(path.c_str(), \"rb\")|an image the engine itself just wrote to its private temporary folder"
  "app/gtk/webview/embed_bundle.cpp|fstream|a build-time tool that embeds the page bundle; never part of the programs"
)

scan_dirs=(core/src app/logic app/gtk common/src platform/linux platform/src)
pattern='(^|[^A-Za-z0-9_])(std::)?(fopen|freopen|fdopen)[[:space:]]*\(|(^|[^A-Za-z0-9_])(std::)?(i|o)?fstream([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_.>])::open[[:space:]]*\(|(^|[^A-Za-z0-9_])(openat|creat)[[:space:]]*\('

bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  text=${rest#*:}
  # The facility itself.
  [ "$file" = common/src/fs.cpp ] && continue
  # Comments say what the code does not do.
  trimmed=${text#"${text%%[![:space:]]*}"}
  case "$trimmed" in //*|\**|'#include'*) continue ;; esac
  ok=0
  for entry in "${allowed[@]}"; do
    IFS='|' read -r afile atext _ <<<"$entry"
    if [ "$file" = "$afile" ] && [[ "$text" == *"$atext"* ]]; then ok=1; break; fi
  done
  if ((ok == 0)); then
    printf '%s: opens a file without the file facility (zorvik/common/fs.h): %s\n' "${hit%%:*}:${rest%%:*}" "$trimmed"
    bad=1
  fi
done < <(grep -rsnE "$pattern" "${scan_dirs[@]}" --include='*.cpp' --include='*.h' || true)
exit $bad
