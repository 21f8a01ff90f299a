#!/usr/bin/env bash
# Builds Trovast and starts the program. Without a CD-ROM drive (and without
# TROVAST_VIRTUAL_DRIVES) it starts on a generated demo disc served by a
# virtual drive. Without a display it says so and runs the command-line
# ripper instead, which rips the disc into ./trovast-out.
# Installs the Debian packages it needs first. Arguments go to the program
# (Trovast: /startrecordall, /play, --help; trovast-rip: see trovast-rip --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
cmake --preset default -S "$here" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are not set): running the command-line ripper." >&2
  cmake --build "$here/build" --target trovast-rip lame_enc vorb_enc -- -j2 >/dev/null
  case " $* " in
    *" --out "*|*" --out="*|*" drives "*|*" toc "*) exec "$here/build/bin/trovast-rip" "$@" ;;
    *) exec "$here/build/bin/trovast-rip" --out trovast-out "$@" ;;
  esac
fi

cmake --build "$here/build" --target Trovast mkdemodisc lame_enc vorb_enc trovast-icons -- -j2 >/dev/null
if [ -z "${TROVAST_VIRTUAL_DRIVES:-}" ] && ! compgen -G "/dev/sr*" >/dev/null; then
  demo="${XDG_DATA_HOME:-$HOME/.local/share}/Trovast/demo"
  if [ ! -f "$demo/demo.cue" ]; then
    mkdir -p "$demo"
    "$here/build/bin/mkdemodisc" "$demo" >/dev/null
  fi
  echo "No CD-ROM drive found: Trovast starts on the demo disc $demo/demo.cue." >&2
  export TROVAST_VIRTUAL_DRIVES="$demo/demo.cue"
fi
exec "$here/build/bin/Trovast" "$@"
