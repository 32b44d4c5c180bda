#!/usr/bin/env bash
# The overlays of zorvik-ui as users get them: engine state event -> the display's page drawn,
# toolbar open -> toolbar shown, and the shell's memory once every window has been shown.
# ./dev bench passes the build folder as $1 and runs the display fixtures.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
ui="$build/app/gtk/zorvik-ui"
driver="$build/bench/overlay_driver"
[ -x "$ui" ] && [ -x "$driver" ] || { echo "overlays: build zorvik-ui and overlay_driver first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "overlays: no DISPLAY" >&2; exit 1; }
echo "overlays: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
"$driver" "$ui" "$build/core/zorvik-core"
