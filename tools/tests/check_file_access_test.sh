#!/usr/bin/env bash
# The raw-open check fails on a file opened without the facility, names it, and passes what
# opens nothing (an include, a comment, the facility itself).
set -euo pipefail
root=${1:?repository root}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/core/src/x" "$tree/common/src"
cp "$root/tools/check_file_access.sh" "$tree/tools/"
printf '#include <fstream>\n// std::ifstream is not used here\nint f();\n' >"$tree/core/src/x/quiet.cpp"
printf 'int g() { return ::open("/a", 0); }\n' >"$tree/common/src/fs.cpp"
bash "$tree/tools/check_file_access.sh" "$tree" || { echo "a tree that opens nothing by itself was refused"; exit 1; }
for line in 'std::ifstream in(p);' 'FILE* f = std::fopen(p, "r");' 'int fd = ::open(p, O_RDONLY);' 'std::ofstream(p) << 1;'; do
  printf 'void h(const char* p) { %s }\n' "$line" >"$tree/core/src/x/loud.cpp"
  if out=$(bash "$tree/tools/check_file_access.sh" "$tree"); then
    echo "not caught: $line"
    exit 1
  fi
  [[ "$out" == *"core/src/x/loud.cpp:1: opens a file without the file facility"* ]] || { echo "unnamed: $out"; exit 1; }
done
echo ok
