#!/usr/bin/env bash
# The Library tab inside zorvik-ui, as users get it, against the real engine with a history of
# 5,000 dictations: milliseconds from choosing the tab to the first rows painted, and the longest
# frame while scrolling. Three starts; the target is 300 ms for the first rows.
# ./dev bench passes the build folder as $1 and runs the display fixtures.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
core="$build/core/zorvik-core"
[ -x "$ui" ] && [ -x "$core" ] || { echo "library_open: build zorvik-ui and zorvik-core first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "library_open: no DISPLAY" >&2; exit 1; }
runs=${LIBRARY_BENCH_RUNS:-3}
work=$(mktemp -d)
[ -n "${LIBRARY_BENCH_KEEP:-}" ] && echo "library_open: keeping $work" >&2
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "${LIBRARY_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

figures=()
for run in $(seq 1 "$runs"); do
  dir="$work/$run"
  mkdir -p "$dir/home/.zorvik/notes" "$dir/run" "$dir/data" "$dir/config" "$dir/cache"
  chmod 700 "$dir/run"
  awk 'BEGIN { for (i = 0; i < 5000; i++) printf "{\"at\":\"2026-12-%02dT%02d:%02d:00Z\",\"text\":\"dictation number %d about the build\",\"route\":\"rules\",\"app\":\"code\",\"audio_ms\":%d,\"total_ms\":%d}\n", 10 + int(i / 1440), int(i / 60) % 24, i % 60, i, 1000 + (i % 7) * 300, 200 + (i % 5) * 40 }' \
    >"$dir/home/.zorvik/history.jsonl"
  printf -- '---\nrecorded: 2026-12-14T09:00:00Z\nchunks: 1\n---\nA short note.\n' >"$dir/home/.zorvik/notes/2026-12-14T09-00-00.md"
  log="$dir/ui.log"
  env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache" ZORVIK_CORE_EXE="$core" ZORVIK_LIBRARY_PROBE=1 "$ui" >/dev/null 2>"$log" &
  pid=$!
  for _ in $(seq 1 1200); do
    grep -q "library probe: scrolled\|library probe: FAIL" "$log" && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  first=$(grep -o 'first rows painted [0-9]* ms' "$log" | grep -o '[0-9]*' || true)
  frame=$(grep -o 'longest frame [0-9]* ms' "$log" | grep -o '[0-9]*' || true)
  engine=$(grep -o 'history arrived after [0-9-]* ms' "$log" | grep -o '[0-9-]*' || true)
  if [ -z "$first" ]; then
    echo "library_open: run $run reported nothing:" >&2
    grep "library probe" "$log" >&2 || tail -5 "$log" >&2
    exit 1
  fi
  echo "library_open run $run: first rows painted $first ms after the tab was chosen (the engine's answer after ${engine:-?} ms); longest frame while scrolling ${frame:-?} ms"
  figures+=("$first")
done
median=$(printf '%s\n' "${figures[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
worst=$(printf '%s\n' "${figures[@]}" | sort -n | tail -1)
verdict=$([ "$worst" -le 300 ] && echo "within" || echo "OVER")
echo "library_open: 5000 history entries, first rows median $median ms, worst $worst ms ($verdict the 300 ms target)"
