#!/usr/bin/env bash
# Chord released -> text in a window, through the real engine, with a generated model of the
# shipped base model's size that carries the real English vocabulary; 2, 4 and 8 s utterances,
# the default thread count and 4, idle and beside one busy process per processor; whisper-cli
# on the same audio and model is the floor. Needs the fixtures that ./dev bench starts.
#
#   bench/road_e2e.sh BUILD_DIR [runs]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-${ZORVIK_ROAD_RUNS:-5}}
work="$build/bench-road"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ]; then
  echo "road: skipped (needs the test display and sound server of ./dev bench)"
  exit 0
fi

vocab=$(bash "$root/bench/lib/vocab.sh" "$build")
model="$work/base-vocab-phrase.bin"
[ "$model" -nt "$build/tools/gen_model" ] || "$build/tools/gen_model" --phrase " ship the release" --dims base.en --vocab "$vocab" "$model"

text="Please open the settings window and change the microphone to the headset, then save the file, run the tests again and ship the release when the build is green."
espeak-ng -w "$work/speech.wav" "$text"
wavs=()
for secs in 2 4 8; do
  sox -V1 "$work/speech.wav" -r 16000 -c 1 -b 16 "$work/speech-${secs}s.wav" pad 0 10 trim 0 "$secs"
  wavs+=("$work/speech-${secs}s.wav")
done

cli=$(bash "$root/bench/lib/whisper_cli.sh" "$root")
# The same short spin before sleeping that the engine sets for itself.
export GOMP_SPINCOUNT=${GOMP_SPINCOUNT:-1000}
"$build/bench/road_e2e_driver" "$model" "$runs" "${wavs[@]}" --cli "$cli"
