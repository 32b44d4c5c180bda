#!/usr/bin/env bash
# The overlays of zorvik-ui as users get them: engine state event -> the display's page drawn,
# toolbar open -> toolbar shown, the toolbar chord tapped in a free session -> toolbar shown, and
# the shell's memory once every window has been shown. The free session needs a speech model (a
# small generated one) and the sound fixtures of ./dev bench.
# ./dev bench passes the build folder as $1 and runs the display fixtures.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
driver="$build/bench/overlay_driver"
[ -x "$ui" ] && [ -x "$driver" ] || { echo "overlays: build zorvik-ui and overlay_driver first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "overlays: no DISPLAY" >&2; exit 1; }
model="$build/bench-overlays-model.bin"
[ "$model" -nt "$build/tools/gen_model" ] || "$build/tools/gen_model" --phrase " hello" "$model" >/dev/null
export ZORVIK_MODEL="$model" ZORVIK_SOUNDS=off
echo "overlays: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
"$driver" "$ui" "$build/core/zorvik-core"
