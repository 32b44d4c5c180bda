#!/usr/bin/env bash
# Screen recording beside dictation: the recorder's ffmpeg run records a 1920x1080 display of its
# own at 30 fps while the dictation road (road_e2e.sh, idle first) runs; the recording must keep
# at least 29.5 frames a second and the dictation's release -> text stay within 1.2x idle.
# Needs the fixtures that ./dev bench starts.
#
#   bench/record_road.sh BUILD_DIR [runs]   (11 runs a row unless given)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ]; then
  echo "record road: skipped (needs the test display and sound server of ./dev bench)"
  exit 0
fi
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "record road: skipped (no ffmpeg)"; exit 0; }

# The test display is smaller than the screen being recorded: a second one of the right size.
n=$((600 + RANDOM % 300))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

# The test sound server's speech source is a null sink's monitor, which hands out sound in
# 2-second blocks: ffmpeg waits that long to open it, the grab stalls meanwhile and duplicates
# fill the gap. A microphone hands out sound every few milliseconds; the recording records from
# a silent source that does the same, and the dictation keeps the speech source.
mic_module=$(pactl load-module module-null-source source_name=record-road-mic max_latency_msec=20 \
  description=record-road-mic)
trap 'pactl unload-module "$mic_module" 2>/dev/null; kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT

# The target is a ratio of two medians, idle and beside the recording: five runs each swing it
# by a tenth either way, eleven hold it.
export ZORVIK_ROAD_RUNS="${ZORVIK_ROAD_RUNS:-11}"

echo "record road: load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
ZORVIK_ROAD_RECORD_DISPLAY=":$n" ZORVIK_ROAD_RECORD_MIC=record-road-mic ZORVIK_ROAD_LOADS="${ZORVIK_ROAD_LOADS:-idle recording}" \
  bash "$root/bench/road_e2e.sh" "$@"
