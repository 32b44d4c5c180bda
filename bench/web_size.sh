#!/usr/bin/env bash
# Size of the page bundle (web/dist): every file's bytes and gzip bytes, then the totals.
# ./dev bench passes the build folder as $1; the bundle lives beside the sources, not in it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist="$root/web/dist"
if [ ! -f "$dist/index.html" ]; then
  echo "web_size: no bundle at $dist (run ./dev build)" >&2
  exit 1
fi
total=0 total_gz=0
printf '%-64s %10s %10s\n' "file" "bytes" "gzip"
while IFS= read -r f; do
  b=$(stat -c %s "$f")
  g=$(gzip -9 -c "$f" | wc -c)
  total=$((total + b)); total_gz=$((total_gz + g))
  printf '%-64s %10d %10d\n' "${f#"$dist"/}" "$b" "$g"
done < <(find "$dist" -type f | sort)
printf '%-64s %10d %10d\n' "web bundle total" "$total" "$total_gz"
js=$(find "$dist/assets" -name '*.js' -exec cat {} + | wc -c)
js_gz=$(find "$dist/assets" -name '*.js' -exec cat {} + | gzip -9 -c | wc -c)
printf '%-64s %10d %10d\n' "web script" "$js" "$js_gz"
