#!/usr/bin/env bash
# Region capture inside zorvik-ui, as users get it, on a 1920×1080 display of its own: the
# milliseconds from the capture's start (what the screenshot chord triggers) to the capture
# window shown, and to the frozen frame painted by its page. Twelve captures; the target is
# 250 ms at the median for the frame painted.
# ./dev bench passes the build folder as $1.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
core="$build/core/zorvik-core"
[ -x "$ui" ] && [ -x "$core" ] || { echo "capture_open: build zorvik-ui and zorvik-core first" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

n=$((300 + RANDOM % 300))
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
export DISPLAY=:$n
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/home" "$work/run" "$work/data" "$work/config" "$work/cache"
chmod 700 "$work/run"
log="$work/ui.log"
env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache" ZORVIK_CORE_EXE="$core" ZORVIK_CAPTURE_PROBE=bench "$ui" --minimised >/dev/null 2>"$log" &
pids+=($!)
for _ in $(seq 1 900); do
  grep -q "capture probe: bench done" "$log" && break
  sleep 0.1
done
grep -q "capture probe: bench done" "$log" || { echo "capture_open: the self-test did not finish:" >&2; tail -20 "$log" >&2; exit 1; }
if grep -q "capture probe: FAIL" "$log"; then grep "capture probe: FAIL" "$log" >&2; exit 1; fi

# chord, shown and painted lines come in turn, one of each per capture.
awk '
  /capture probe: chord / { c = $NF }
  /capture probe: shown / { s = $NF - c }
  /capture probe: painted / { printf "%d %d\n", s, $NF - c }
' "$log" >"$work/figures"
runs=$(wc -l <"$work/figures")
[ "$runs" -gt 0 ] || { echo "capture_open: no capture was painted:" >&2; grep "capture probe" "$log" >&2; exit 1; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
shown=$(cut -d' ' -f1 "$work/figures" | median)
painted=$(cut -d' ' -f2 "$work/figures" | median)
worst=$(cut -d' ' -f2 "$work/figures" | sort -n | tail -1)
echo "capture_open runs (shown painted, ms): $(tr '\n' ';' <"$work/figures")"
verdict=$([ "$painted" -le 250 ] && echo "within" || echo "OVER")
echo "capture_open: 1920x1080, $runs captures: window shown median $shown ms; frozen frame painted median $painted ms, worst $worst ms ($verdict the 250 ms target)"
