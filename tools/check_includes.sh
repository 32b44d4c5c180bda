#!/usr/bin/env bash
# Includes point down the layers: common <- platform <- events, commands <- feature modules
# <- engine, and in the shell core (app/core) by the folder order below. Prints every include
# that reaches up and fails when there is one.
# Usage: tools/check_includes.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# Feature modules, lowest first; each may include only modules before it. A module not
# listed sits above all of these and below the engine.
features=(config audio vad asr models hotkey uia dictionary cleanup recycle history cloud handsfree pick transform freemode integrations action meeting recording)

rank() {
  local m=$1 i
  case "$m" in
    events) echo 10; return ;;
    commands) echo 11; return ;;
    engine) echo 1000; return ;;
  esac
  for i in "${!features[@]}"; do
    [ "${features[$i]}" = "$m" ] && { echo $((100 + i)); return; }
  done
  echo 500
}

bad=0
report() { printf '%s: includes "%s" (%s)\n' "$1" "$2" "$3"; bad=1; }

# common/ includes no one else; platform/ only common/.
while IFS=: read -r file _ inc; do
  report "$file" "$inc" "common includes only common"
done < <(grep -rnoE '#include "[^"]+"' common --include='*.h' --include='*.cpp' | sed -E 's/#include "(.*)"/\1/' |
           grep -vE ':zorvik/common/' || true)
while IFS=: read -r file _ inc; do
  report "$file" "$inc" "platform includes only common and platform"
done < <(grep -rnoE '#include "zorvik/[a-z]+/' platform --include='*.h' --include='*.cpp' |
           sed -E 's/#include "//' | grep -vE ':zorvik/(common|platform)/' || true)

# core/src: by module folder.
while IFS=: read -r file _ inc; do
  from=${file#core/src/}
  from=${from%%/*}
  to=${inc%%/*}
  [ "$from" = "$to" ] && continue
  case "$to" in zorvik) continue ;; esac
  [ -d "core/src/$to" ] || continue  # a third-party header, e.g. whisper.h
  if [ "$from" = "main.cpp" ]; then continue; fi
  rf=$(rank "$from"); rt=$(rank "$to")
  [ "$rf" -eq 500 ] && [ "$rt" -eq 500 ] && continue
  if [ "$rt" -ge "$rf" ]; then
    report "$file" "$inc" "$to is not below $from"
  fi
done < <(grep -rnoE '#include "[^"]+"' core/src --include='*.h' --include='*.cpp' | sed -E 's/#include "(.*)"/\1/')

# The engine reads its environment through zorvik/platform/env.h only.
while IFS=: read -r file line _; do
  report "$file:$line" "getenv" "environment reads go through zorvik/platform/env.h"
done < <(grep -rnE '\b(secure_)?getenv\s*\(' core/src --include='*.h' --include='*.cpp' || true)

# Standard output has one writer (events/output.h); main.cpp only flushes it at the end.
while IFS=: read -r file line _; do
  report "$file:$line" "std::cout" "standard output is written through events/output.h"
done < <(grep -rnE 'std::cout\b|std::printf\s*\(|std::puts\s*\(' core/src --include='*.h' --include='*.cpp' |
           grep -v '^core/src/main.cpp:' || true)

# app/core (the shell core): by folder, lowest first; each folder may include only itself and
# the folders before it. The GTK layer (app/gtk) and the tests sit above all of them. A new
# folder must be placed here before it builds past this check.
app_layers=(payload update shell windows dictadd engine_link surface pick recording capture command_table fake)

app_rank() {
  local i
  for i in "${!app_layers[@]}"; do
    [ "${app_layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

for dir in app/core/*/; do
  dir=${dir%/}
  [ "$(app_rank "${dir#app/core/}")" -ge 0 ] || report "$dir" "-" "app/core folder not placed in the layers (tools/check_includes.sh)"
done
while IFS=: read -r file _ inc; do
  from=${file#app/core/}
  from=${from%%/*}
  case "$inc" in
    zorvik/*) continue ;;
    */*) ;;
    *)  # a bare name: a header of the same folder, else one of the GTK layer's
      [ -f "$(dirname "$file")/$inc" ] || report "$file" "$inc" "app/core includes nothing of app/gtk"
      continue ;;
  esac
  to=${inc%%/*}
  [ "$from" = "$to" ] && continue
  [ -d "app/core/$to" ] || continue  # a third-party header, e.g. fmt/format.h
  rf=$(app_rank "$from"); rt=$(app_rank "$to")
  if [ "$rt" -lt 0 ] || [ "$rt" -gt "$rf" ]; then
    report "$file" "$inc" "$to is not below $from"
  fi
done < <(grep -rnoE '#include "[^"]+"' app/core --include='*.h' --include='*.cpp' | sed -E 's/#include "(.*)"/\1/')

[ "$bad" -eq 0 ] && echo "includes point down the layers"
exit "$bad"
