#!/usr/bin/env bash
# The front-end check fails a source that only the sanitizer flavour rejects (a function's
# address compared in a constant expression), passes it with the release flags, and writes no
# object on the way.
set -u
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/table.cpp" <<'SRC'
void body() {}
constexpr void (*table[])() = {body};
static_assert(table[0] != nullptr, "a row without a body");
SRC
commands() { # BUILD_DIR FLAGS…
  local dir=$1; shift
  mkdir -p "$dir"
  printf '[{"directory":"%s","file":"%s","command":"c++ -std=c++23 %s -o %s -c %s"}]\n' \
    "$dir" "$tmp/table.cpp" "$*" "$dir/table.o" "$tmp/table.cpp" >"$dir/compile_commands.json"
}
commands "$tmp/release" -O2
commands "$tmp/asan" -O2 -fsanitize=address,undefined
check() { (cd "$tmp" && python3 "$root/tools/compile_check.py" "$1" 2 "$2" 2>&1); }

out=$(check "$tmp/release" table.cpp) || { echo "the release flags failed: $out"; exit 1; }
out=$(check "$tmp/asan" table.cpp) && { echo "the sanitizer flags passed: $out"; exit 1; }
case "$out" in
  *"table.cpp does not compile"*"static assertion"*) ;;
  *) echo "unexpected output: $out"; exit 1 ;;
esac
# A file the build does not compile is no pass.
out=$(check "$tmp/asan" other.cpp) && { echo "a file outside the build passed: $out"; exit 1; }
ls "$tmp"/*/table.o >/dev/null 2>&1 && { echo "an object was written"; exit 1; }
echo ok
