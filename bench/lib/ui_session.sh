# Shared by the benchmarks that start zorvik-ui as a user does: a fresh home of its own, the main
# window found once it is mapped, and the process tree's processor time.
# Sourced; the caller sets -euo pipefail.

# ui_home DIR: the folders a fresh user has, under DIR; prints the env assignments.
ui_home() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/run" "$dir/data" "$dir/config" "$dir/cache"
  chmod 700 "$dir/run"
  echo HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache"
}

# ui_scratch: a scratch folder ($work) and the one program run at a time ($pid), both gone at exit.
ui_scratch() {
  work=$(mktemp -d)
  pid=
  trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi; rm -rf "$work"' EXIT
}

# main_window PID: the id of the process's visible main window ("Zorvik"), or nothing.
main_window() {
  xdotool search --onlyvisible --pid "$1" --name '^Zorvik$' 2>/dev/null | head -1 || true
}

# wait_main_window PID SECONDS: the main window's id once it is mapped; nothing if it is not
# within the time or the process ends.
wait_main_window() {
  local end win
  end=$(($(date +%s%N) + $2 * 1000000000))
  while (($(date +%s%N) < end)); do
    win=$(main_window "$1")
    [ -n "$win" ] && { echo "$win"; return; }
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.02
  done
}

# tree_pids PID: the process and all its descendants.
tree_pids() {
  local all=("$1") i=0 p
  while ((i < ${#all[@]})); do
    for p in $(ps -o pid= --ppid "${all[$i]}" 2>/dev/null); do all+=("$p"); done
    i=$((i + 1))
  done
  echo "${all[@]}"
}

# cpu_ticks PID…: user plus system clock ticks spent so far by the processes.
cpu_ticks() {
  local sum=0 p f
  for p in "$@"; do
    f=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    f=${f##*) }  # the fields after the command name, which may hold spaces
    set -- $f
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}
