#!/usr/bin/env bash
# The build refuses a test that uses the shared desktop without taking turns, and takes the
# lock for one that is named for it.
set -u
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
classify() { cmake -DTURN_SOURCE="$1" -P "$root/cmake/desktop_turns.cmake" 2>&1; }

printf '#include "support/desktop_fixture.h"\nTEST(Tray, Starts) {}\n' >"$tmp/tray_test.cpp"
out=$(classify "$tmp/tray_test.cpp") && { echo "a desktop test without its turn passed: $out"; exit 1; }
case "$out" in *"without taking turns"*) ;; *) echo "unexpected output: $out"; exit 1 ;; esac

cp "$tmp/tray_test.cpp" "$tmp/tray_x11_test.cpp"
out=$(classify "$tmp/tray_x11_test.cpp") || { echo "a named desktop test failed: $out"; exit 1; }
case "$out" in *"turn: RESOURCE_LOCK;desktop"*) ;; *) echo "no lock taken: $out"; exit 1 ;; esac

printf 'TEST(Sums, Add) { EXPECT_EQ(1 + 1, 2); }\n' >"$tmp/sums_test.cpp"
out=$(classify "$tmp/sums_test.cpp") || { echo "a plain test failed: $out"; exit 1; }
case "$out" in *"turn: "*RESOURCE_LOCK*) echo "a plain test took the lock: $out"; exit 1 ;; esac
echo ok
