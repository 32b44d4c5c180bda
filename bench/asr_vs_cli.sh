#!/usr/bin/env bash
# Our recogniser path against whisper-cli built from the same whisper.cpp source, on the
# same audio with the same parameters, using a generated model with base.en's dimensions.
# Prints the wall-time ratio (ours / whisper-cli, must be at most 1.05), the real-time
# factor at 2 threads and at all cores, and the voice-activity cost per second of audio.
#
#   bench/asr_vs_cli.sh [runs]      (after ./dev build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"
work="$root/build/bench-asr"
runs=${1:-5}
mkdir -p "$work"

for f in "$build/tools/gen_model" "$build/bench/asr_bench"; do
  [ -x "$f" ] || { echo "asr_vs_cli: $f is missing: run ./dev build" >&2; exit 1; }
done

cli=$(bash "$root/bench/lib/whisper_cli.sh" "$root")
# The same short spin before sleeping that the engine sets for itself.
export GOMP_SPINCOUNT=${GOMP_SPINCOUNT:-1000}

vocab=$(bash "$root/bench/lib/vocab.sh" "$build")
model="$work/base-vocab-phrase.bin"
[ "$model" -nt "$build/tools/gen_model" ] || "$build/tools/gen_model" --phrase "ship the release" --dims base.en --vocab "$vocab" "$model"

text="Please open the settings window and change the microphone to the headset, then save the file and run the tests again."
espeak-ng -w "$work/speech.wav" "$text"
sox "$work/speech.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/speech16k.wav"
sox "$work/speech16k.wav" -e floating-point -b 32 -t raw "$work/speech.f32"
samples=$(( $(stat -c %s "$work/speech.f32") / 4 ))
seconds=$(awk -v n="$samples" 'BEGIN { printf "%.3f", n / 16000 }')
# The audio context rule of our parameters, handed to whisper-cli as -ac.
ac=$(awk -v s="$seconds" 'BEGIN { x = s * 50; c = (x == int(x)) ? x : int(x) + 1; c += 100; if (c < 256) c = 256; if (c > 1500) c = 1500; print c }')
prompt="Zorvik, whisper.cpp, gRPC"

now() { date +%s%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

compare() {
  local threads=$1 ours=() theirs=() t0 i
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$build/bench/asr_bench" --once "$model" "$work/speech.f32" "$threads" "$prompt" >/dev/null 2>&1; ours+=($(( $(now) - t0 )))
    t0=$(now); "$cli" -m "$model" -f "$work/speech16k.wav" -t "$threads" -bs 1 -bo 1 -ng -nfa -l en -ac "$ac" --prompt "$prompt" -np >/dev/null 2>&1; theirs+=($(( $(now) - t0 )))
  done
  local mo mt
  mo=$(printf '%s\n' "${ours[@]}" | median)
  mt=$(printf '%s\n' "${theirs[@]}" | median)
  awk -v o="$mo" -v t="$mt" -v th="$threads" -v s="$seconds" 'BEGIN {
    r = o / t
    printf "threads %-3s ours %7.1f ms  whisper-cli %7.1f ms  ratio %.3f  real-time factor %.3f\n", th, o / 1e6, t / 1e6, r, (o / 1e9) / s
    exit (r <= 1.05) ? 0 : 1
  }'
}

echo "audio ${seconds} s, audio context $ac, model $(basename "$model") (base.en dimensions), median of $runs runs"
echo "text: $("$build/bench/asr_bench" --once "$model" "$work/speech.f32" 2 "$prompt" 2>/dev/null)"
status=0
compare 2 || status=1
compare "$(nproc)" || status=1

vad_model="$root/../shared/models/ggml-silero-v5.1.2.bin"
if [ -f "$vad_model" ]; then
  ZORVIK_VAD_MODEL="$vad_model" "$build/bench/asr_bench" --benchmark_filter=BM_VadDetect --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark' || true
else
  echo "no Silero model: voice-activity cost not measured"
fi
[ "$status" -eq 0 ] && echo "ratio within 1.05" || echo "ratio above 1.05"
exit "$status"
