#!/usr/bin/env bash
# Includes point down the layers: common <- platform <- events, commands <- feature modules
# <- engine, and in the shell logic (app/logic) by the folder order below; the GTK layer (app/gtk)
# sits above the shell logic. System headers of POSIX, X11, GTK and the other desktop libraries
# stay in platform/ (and the file facility, common/src/fs.cpp) and the GTK layer. Prints every
# include that breaks this and fails when there is one.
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

# Portable C++ outside platform/, the file facility and the GTK layer: no system headers of
# POSIX, X11, GTK, WebKit, PulseAudio or the other desktop libraries.
system_headers='(unistd|fcntl|poll|dirent|pwd|grp|dlfcn|termios|spawn|pthread|sched|semaphore|syslog|libgen|fnmatch|glob|wordexp|netdb|strings|glib|glib-unix|gio/[^>]*|tesseract/[^>]*|leptonica/[^>]*|atspi/[^>]*)\.h|(sys|X11|gtk|gdk|glib|gio|webkit2|pulse|netinet|arpa|linux|libayatana-appindicator|tesseract|leptonica|at-spi-2\.0)/[^>]*'
while IFS=: read -r file line inc; do
  [ "$file" = common/src/fs.cpp ] && continue  # the file facility
  report "$file:$line" "$inc" "system headers of the platform belong in platform/ (or the file facility)"
done < <(grep -rnoE "#include <($system_headers)>" core/src common/include common/src app/logic \
           --include='*.h' --include='*.cpp' | sed -E 's/:#include /:/' || true)

# A Linux backend's private headers (platform/linux/) are the platform's own.
while IFS=: read -r file line inc; do
  report "$file:$line" "$inc" "platform/linux is reached only through the interfaces in zorvik/platform/"
done < <(grep -rnoE '#include "linux/[^"]+"' core common app test_support --include='*.h' --include='*.cpp' |
           sed -E 's/:#include /:/' || true)

# The engine reads its environment through zorvik/platform/env.h only.
while IFS=: read -r file line _; do
  report "$file:$line" "getenv" "environment reads go through zorvik/platform/env.h"
done < <(grep -rnE '\b(secure_)?getenv\s*\(' core/src --include='*.h' --include='*.cpp' || true)

# Standard output has one writer (events/output.h); main.cpp only flushes it at the end.
while IFS=: read -r file line _; do
  report "$file:$line" "std::cout" "standard output is written through events/output.h"
done < <(grep -rnE 'std::cout\b|std::printf\s*\(|std::puts\s*\(' core/src --include='*.h' --include='*.cpp' |
           grep -v '^core/src/main.cpp:' || true)

# app/logic (the shell logic): by folder, lowest first; each folder may include only itself and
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

for dir in app/logic/*/; do
  dir=${dir%/}
  [ "$(app_rank "${dir#app/logic/}")" -ge 0 ] || report "$dir" "-" "app/logic folder not placed in the layers (tools/check_includes.sh)"
done
while IFS=: read -r file _ inc; do
  from=${file#app/logic/}
  from=${from%%/*}
  case "$inc" in
    zorvik/*) continue ;;
    */*) ;;
    *)  # a bare name: a header of the same folder, else one of the GTK layer's
      [ -f "$(dirname "$file")/$inc" ] || report "$file" "$inc" "app/logic includes nothing of app/gtk"
      continue ;;
  esac
  to=${inc%%/*}
  [ "$from" = "$to" ] && continue
  [ -d "app/logic/$to" ] || continue  # a third-party header, e.g. fmt/format.h
  rf=$(app_rank "$from"); rt=$(app_rank "$to")
  if [ "$rt" -lt 0 ] || [ "$rt" -gt "$rf" ]; then
    report "$file" "$inc" "$to is not below $from"
  fi
done < <(grep -rnoE '#include "[^"]+"' app/logic --include='*.h' --include='*.cpp' | sed -E 's/#include "(.*)"/\1/')

# app/gtk (the GTK layer) sits above the whole shell logic and is grouped by feature the same
# way, lowest first; each folder may include only itself and the folders before it, as
# "gtk/<folder>/<file>.h", besides the shell logic's folders and zorvik/ library headers.
gtk_layers=(webview update surface windows pick shell)

gtk_rank() {
  local i
  for i in "${!gtk_layers[@]}"; do
    [ "${gtk_layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

for dir in app/gtk/*/; do
  dir=${dir%/}
  [ "$(gtk_rank "${dir#app/gtk/}")" -ge 0 ] || report "$dir" "-" "app/gtk folder not placed in the layers (tools/check_includes.sh)"
done
for file in app/gtk/*.h app/gtk/*.cpp; do
  [ -e "$file" ] && report "$file" "-" "app/gtk keeps its files in its feature folders"
done
while IFS=: read -r file _ inc; do
  from=${file#app/gtk/}
  from=${from%%/*}
  case "$inc" in
    zorvik/*) continue ;;
    gtk/*)
      to=${inc#gtk/}
      to=${to%%/*}
      [ -f "app/$inc" ] || { report "$file" "$inc" "no such header in app/gtk"; continue; }
      rf=$(gtk_rank "$from"); rt=$(gtk_rank "$to")
      if [ "$rt" -lt 0 ] || [ "$rt" -gt "$rf" ]; then report "$file" "$inc" "gtk/$to is not below gtk/$from"; fi
      continue ;;
    */*) ;;
    *) report "$file" "$inc" "the GTK layer names its headers as gtk/<folder>/<file>.h"; continue ;;
  esac
  to=${inc%%/*}
  [ -d "app/logic/$to" ] && continue
  if [ -d "core/src/$to" ]; then
    report "$file" "$inc" "the shell reaches the engine only through its process"
  elif [ -d "platform/$to" ]; then
    report "$file" "$inc" "platform/$to is reached only through the interfaces in zorvik/platform/"
  fi
done < <(grep -rnoE '#include "[^"]+"' app/gtk --include='*.h' --include='*.cpp' | sed -E 's/#include "(.*)"/\1/')

[ "$bad" -eq 0 ] && echo "includes point down the layers"
exit "$bad"
