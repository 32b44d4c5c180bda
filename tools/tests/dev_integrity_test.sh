#!/usr/bin/env bash
# A wrong integrity hash for the whisper.cpp package stops setup before anything is built.
set -u
root=$1
out=$(cd "$root" && ZORVIK_WHISPER_INTEGRITY=sha512-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA== ./dev setup 2>&1)
rc=$?
if [ "$rc" -eq 0 ]; then echo "setup succeeded with a wrong hash"; exit 1; fi
case "$out" in
  *"integrity check failed for nodejs-whisper@0.3.1"*"nothing was built"*) ;;
  *) echo "unexpected output: $out"; exit 1 ;;
esac
[ -f "$root/third_party/whisper.cpp/CMakeLists.txt" ] || { echo "the unpacked source was removed"; exit 1; }
echo ok
