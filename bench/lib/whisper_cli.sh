#!/usr/bin/env bash
# whisper-cli from the same whisper.cpp source, with the same compiler and options as the
# engine's build. Prints its path.
set -euo pipefail
root=$1
cli_build="$root/build/whisper-cli"
if [ ! -f "$cli_build/build.ninja" ]; then
  cmake -S "$root/third_party/whisper.cpp" -B "$cli_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_SERVER=OFF \
    -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF -DGGML_CUDA=OFF -DGGML_VULKAN=OFF -DGGML_METAL=OFF -DGGML_OPENMP=ON \
    -DCMAKE_C_FLAGS=-w -DCMAKE_CXX_FLAGS=-w >/dev/null
fi
cmake --build "$cli_build" --target whisper-cli -j "$(nproc)" >/dev/null
echo "$cli_build/bin/whisper-cli"
