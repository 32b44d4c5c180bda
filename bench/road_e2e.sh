#!/usr/bin/env bash
# Chord released -> text in a window, through the real engine as shipped (its own thread count
# and wait policy), with a generated model of the shipped base model's size that carries the
# real English vocabulary; idle, beside a parallel C++ compile and beside two busy processes
# per processor in another session and in the session that started the engine (which, as the
# shell starts it, has a session of its own); whisper-cli on the same audio and
# model at its best thread count under each load is the floor. A 4 s utterance, or the lengths
# in ZORVIK_ROAD_SECONDS ("2 4 8"); the loads named in ZORVIK_ROAD_LOADS ("idle busy-same"),
# else all. Needs the fixtures that ./dev bench starts.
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
for secs in ${ZORVIK_ROAD_SECONDS:-4}; do
  sox -V1 "$work/speech.wav" -r 16000 -c 1 -b 16 "$work/speech-${secs}s.wav" pad 0 10 trim 0 "$secs"
  wavs+=("$work/speech-${secs}s.wav")
done

cli=$(bash "$root/bench/lib/whisper_cli.sh" "$root")

# The compile beside the dictation: the engine library's own C++ sources as this build compiles
# them, without the compiler cache, objects thrown away.
compile="$work/compile.txt"
(cd "$build" && ninja -t commands zorvik_core_lib) | grep -E ' -c [^ ]*/core/src/' |
  sed -E 's/^[^ ]*ccache //; s/ -MD -MT [^ ]+ -MF [^ ]+//; s/ -o [^ ]+/ -o \/dev\/null/' |
  sed "s|^|cd '$build' \&\& |" >"$compile"
"$build/bench/road_e2e_driver" "$model" "$runs" "${wavs[@]}" --cli "$cli" --compile "$compile"
