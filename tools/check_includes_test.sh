#!/usr/bin/env bash
# The include check fails on what it is there to catch: on a copy of the checked folders, each
# case adds one include where it does not belong, and expects the check to fail naming that file.
# The clean copy passes first, so a failure comes from the planted include alone; each planted
# file is removed before the next case.
# Usage: tools/check_includes_test.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
check="$root/tools/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy_tree() {
  local to=$1 d
  mkdir -p "$to"
  for d in common platform core/src app/logic app/gtk test_support; do
    mkdir -p "$to/$(dirname "$d")"
    cp -r "$root/$d" "$to/$d"
  done
}

copy_tree "$work/clean"
if ! out=$(bash "$check" "$work/clean" 2>&1); then
  printf 'the clean copy already fails the check:\n%s\n' "$out"
  exit 1
fi

failed=0
# file to plant | the line | why it must fail
cases=(
  'core/src/engine/planted.cpp|#include <unistd.h>|a POSIX header in an engine module'
  'core/src/handsfree/planted.cpp|#include <sys/stat.h>|a POSIX header in a feature module'
  'common/include/zorvik/common/planted.h|#include <X11/Xlib.h>|an X11 header in the common library'
  'app/logic/shell/planted.cpp|#include <gtk/gtk.h>|a GTK header in the shell logic'
  'app/logic/windows/planted.h|#include <pulse/simple.h>|a PulseAudio header in the shell logic'
  'app/gtk/windows/planted.cpp|#include "linux/x11_util.h"|the GTK layer reaching into a platform backend'
  'app/gtk/shell/planted.cpp|#include "engine/engine_state.h"|the GTK layer reaching into the engine'
  'app/gtk/webview/planted.cpp|#include "gtk/windows/overlay.h"|a GTK folder including one above it'
  'app/logic/windows/planted.cpp|#include "capture/state.h"|a shell feature including one above it'
  'core/src/config/planted.cpp|#include "engine/engine_state.h"|an engine module including the engine'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line why <<<"$c"
  tree="$work/clean"
  printf '%s\n' "$line" >"$tree/$file"
  if out=$(bash "$check" "$tree" 2>&1); then
    printf 'FAIL: the check passed %s (%s in %s)\n' "$why" "$line" "$file"
    failed=1
  elif ! grep -qF "$file" <<<"$out"; then
    printf 'FAIL: the check failed on %s but did not name %s:\n%s\n' "$why" "$file" "$out"
    failed=1
  fi
  rm "$tree/$file"
done
[ "$failed" -eq 0 ] && echo "the check fails on each planted include"
exit "$failed"
