#!/usr/bin/env bash
# An idle main window's cost: zorvik-ui started as a user starts it, its main window open and
# focused, nothing happening; the processor time of the shell and its web processes (the engine
# apart) over a quiet stretch, as a share of one processor. The target is 3 %.
# ./dev bench passes the build folder as $1 and runs the display fixtures.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/ui_session.sh"
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
core="$build/core/zorvik-core"
[ -x "$ui" ] && [ -x "$core" ] || { echo "idle_cpu: build zorvik-ui and zorvik-core first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "idle_cpu: no DISPLAY" >&2; exit 1; }
settle=${IDLE_BENCH_SETTLE:-8}
span=${IDLE_BENCH_SECONDS:-20}
ui_scratch

env $(ui_home "$work") ZORVIK_CORE_EXE="$core" "$ui" >/dev/null 2>"$work/ui.log" &
pid=$!
win=$(wait_main_window "$pid" 60)
[ -n "$win" ] || { echo "idle_cpu: the main window did not show" >&2; tail -5 "$work/ui.log" >&2; exit 1; }
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep "$settle"

hz=$(getconf CLK_TCK)
pct=
# measure LABEL: the share of one processor over the span; sets pct to the shell's figure.
measure() {
  local label=$1 pids core_pid shell_pids=() p t0 t1 c0 c1 s0 s1
  pids=$(tree_pids "$pid")
  core_pid=$(pgrep -P "$pid" -x zorvik-core || true)
  for p in $pids; do [ "$p" = "$core_pid" ] || shell_pids+=("$p"); done
  s0=$(date +%s.%N)
  t0=$(cpu_ticks "${shell_pids[@]}")
  c0=$(cpu_ticks $core_pid)
  sleep "$span"
  t1=$(cpu_ticks "${shell_pids[@]}")
  c1=$(cpu_ticks $core_pid)
  s1=$(date +%s.%N)
  pct=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$(awk -v a="$s0" -v b="$s1" 'BEGIN { print b - a }')" \
    'BEGIN { printf "%.1f", 100 * t / hz / s }')
  local engine
  engine=$(awk -v c=$((c1 - c0)) -v hz="$hz" -v s="$span" 'BEGIN { printf "%.1f", 100 * c / hz / s }')
  echo "idle_cpu $label: shell + web processes (${#shell_pids[@]}) $pct % of one processor over $span s; engine $engine %"
}

focused=$(xdotool getactivewindow 2>/dev/null || true)
note=$([ "$focused" = "$win" ] && echo "focused" || echo "focus not confirmed")
measure "main window open, $note"
open_pct=$pct
# The window left open behind another that has the focus.
xmessage -geometry 240x60+0+0 "elsewhere" 2>/dev/null &
other=$!
for _ in $(seq 1 50); do
  ow=$(xdotool search --onlyvisible --pid "$other" 2>/dev/null | head -1 || true)
  [ -n "$ow" ] && break
  sleep 0.1
done
[ -n "${ow:-}" ] && xdotool windowactivate "$ow" 2>/dev/null || true
sleep 1
measure "main window open, another window focused"
kill "$other" 2>/dev/null || true
wait "$other" 2>/dev/null || true
xdotool windowminimize "$win" 2>/dev/null || true
sleep 1
measure "main window minimised"
verdict=$(awk -v p="$open_pct" 'BEGIN { print (p <= 3 ? "within" : "OVER") }')
echo "idle_cpu: $open_pct % with the main window open: $verdict the 3 % target"
