#!/usr/bin/env bash
# `./dev run` on an unchanged tree: seconds from the command to the main window mapped, five
# warm runs after one that brings the build up to date; best and median. The target is 3 s.
# ./dev bench passes the build folder as $1 and runs the display fixtures.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/ui_session.sh"
root=$(cd "$here/.." && pwd)
[ -n "${DISPLAY:-}" ] || { echo "dev_run: no DISPLAY" >&2; exit 1; }
runs=${DEV_RUN_BENCH_RUNS:-5}
# The program gets a fresh home; the compiler cache stays the user's.
CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}
export CCACHE_DIR
ui_scratch

# one_run N: starts ./dev run with a fresh home, prints the seconds until the main window maps.
one_run() {
  local dir="$work/$1" start win=
  mkdir -p "$dir"
  start=$(date +%s.%N)
  (cd "$root" && exec env $(ui_home "$dir") ./dev run) >"$dir/out.log" 2>&1 &
  pid=$!
  win=$(wait_main_window "$pid" 300)
  local end
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  [ -n "$win" ] || { echo "dev_run: run $1 showed no main window" >&2; tail -5 "$dir/out.log" >&2; return 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

one_run warmup >/dev/null
times=()
for n in $(seq 1 "$runs"); do
  t=$(one_run "$n")
  echo "dev_run run $n: main window mapped after $t s"
  times+=("$t")
done
best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
verdict=$(awk -v m="$median" 'BEGIN { print (m <= 3 ? "within" : "OVER") }')
echo "dev_run: warm ./dev run to the main window mapped: best $best s, median $median s ($verdict the 3 s target)"
