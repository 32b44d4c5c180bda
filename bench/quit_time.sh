#!/usr/bin/env bash
# Quitting from the tray: zorvik-ui started as a user starts it, its engine holding a speech model
# of the shipped base model's size, then the tray menu's "Quit Zorvik" clicked through the menu
# the tray exports on the session bus (what a panel sends when the user picks the item); seconds
# until the shell and its engine are both gone. Five runs after one warm-up; best and median,
# idle and, when the sound fixtures run, with a dictation being transcribed (which the engine
# cannot finish within the bound: the shell ends it after a second, and the run says so).
# The target is 1.5 s.
# ./dev bench passes the build folder as $1 and runs the display fixtures and the session bus.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/ui_session.sh"
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
core="$build/core/zorvik-core"
gen="$build/tools/gen_model"
[ -x "$ui" ] && [ -x "$core" ] && [ -x "$gen" ] || { echo "quit_time: build zorvik-ui, zorvik-core and gen_model first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "quit_time: no DISPLAY" >&2; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "quit_time: no session bus" >&2; exit 1; }
runs=${QUIT_BENCH_RUNS:-5}
model="$build/bench-quit-base.bin"
[ "$model" -nt "$gen" ] || "$gen" --phrase " hello" --dims base.en "$model" >/dev/null
ui_scratch

# bus_name_of PID: the session bus connection the process holds, or nothing.
bus_name_of() {
  local name p
  for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -oE "':[0-9.]+'" | tr -d "'"); do
    p=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -oE '[0-9]+' | tail -1)
    [ "$p" = "$1" ] && { echo "$name"; return; }
  done
}

# quit_item NAME: the object path of the tray's menu and the id of its "Quit Zorvik" item.
menu_path="/org/ayatana/NotificationItem/zorvik/Menu"
quit_item() {
  gdbus call --session --dest "$1" --object-path "$menu_path" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' \
    2>/dev/null | grep -oE "\(([0-9]+), \{[^}]*'label': <'Quit Zorvik'>" | grep -oE '^\([0-9]+' | tr -d '(' || true
}

# alive PID: true while the process exists and is not a zombie.
alive() {
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  s=${s##*) }
  [ "${s%% *}" != Z ]
}

# one_run N [busy]: prints the seconds from the click on Quit to the shell and engine gone; with
# "busy", the Quit comes while a dictation of a spoken sentence is being transcribed.
one_run() {
  local dir="$work/$1" win name item engine=
  mkdir -p "$dir"
  env $(ui_home "$dir") ZORVIK_CORE_EXE="$core" ZORVIK_MODEL="$model" ZORVIK_SOUNDS=off "$ui" >/dev/null \
    2>"$dir/ui.log" &
  pid=$!
  win=$(wait_main_window "$pid" 60)
  [ -n "$win" ] || { echo "quit_time: run $1 showed no main window" >&2; tail -5 "$dir/ui.log" >&2; return 1; }
  # The engine is up with its model once it has loaded it and reported the microphone, its
  # last start-up line.
  local log="$dir/data/Zorvik/core.log" end
  end=$(($(date +%s) + 60))
  until grep -q "model loaded in" "$log" 2>/dev/null && grep -q "input: " "$log" 2>/dev/null; do
    (($(date +%s) < end)) || { echo "quit_time: run $1: the engine did not start" >&2; tail -5 "$log" >&2; return 1; }
    sleep 0.1
  done
  engine=$(pgrep -P "$pid" -x zorvik-core || true)
  [ -n "$engine" ] || { echo "quit_time: run $1: no engine" >&2; return 1; }
  until name=$(bus_name_of "$pid") && [ -n "$name" ] && item=$(quit_item "$name") && [ -n "$item" ]; do
    (($(date +%s) < end)) || { echo "quit_time: run $1: the tray menu is not on the bus" >&2; return 1; }
    sleep 0.1
  done
  sleep 1  # the shell settled after its start
  if [ "${2:-}" = busy ]; then
    # The dictation chord held over a spoken sentence played into the microphone, then let go.
    paplay -d mic "$speech" &
    xdotool keydown ctrl keydown super
    sleep 2.5
    xdotool keyup super keyup ctrl
    wait $! 2>/dev/null || true
    sleep 0.3
  fi
  local start stop
  start=$(date +%s.%N)
  gdbus call --session --dest "$name" --object-path "$menu_path" --method com.canonical.dbusmenu.Event \
    -- "$item" clicked '<"">' 0 >/dev/null
  wait "$pid" 2>/dev/null || true
  while alive "$engine"; do sleep 0.005; done
  stop=$(date +%s.%N)
  pid=
  local how="the engine stopped by itself"
  grep -q "core: stopped: exited cleanly" "$dir/ui.log" || how="the engine was ended"
  awk -v a="$start" -v b="$stop" -v how="$how" 'BEGIN { printf "%.2f s after Quit (%s)\n", b - a, how }'
}

# series LABEL [busy]: the runs and their summary.
series() {
  local times=() t n best median verdict
  for n in $(seq 1 "$runs"); do
    t=$(one_run "$n-${2:-idle}" "${2:-}")
    echo "quit_time $1 run $n: shell and engine gone $t"
    times+=("${t%% *}")
  done
  best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  verdict=$(awk -v m="$median" 'BEGIN { print (m <= 1.5 ? "within" : "OVER") }')
  echo "quit_time: tray Quit with a base-sized model loaded, $1: best $best s, median $median s ($verdict the 1.5 s target)"
}

one_run warmup >/dev/null
series idle
if [ -n "${PULSE_SERVER:-}" ] && command -v espeak-ng >/dev/null && command -v paplay >/dev/null; then
  speech="$work/speech.wav"
  espeak-ng -w "$speech" "Please open the settings window and change the microphone to the headset."
  series "transcribing" busy
else
  echo "quit_time transcribing: skipped (needs the sound fixtures of ./dev bench and espeak-ng)"
fi
