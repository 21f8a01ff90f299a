#!/usr/bin/env bash
# Builds Trovast and rips the first CD-ROM drive's disc into ./trovast-out
# (WAV unless --format mp3|ogg is given). Without a drive it rips a generated
# demo disc from a virtual drive. Installs the Debian packages it needs first.
# Arguments are passed to trovast-rip (see trovast-rip --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build" --target trovast-rip lame_enc vorb_enc -- -j2 >/dev/null
case " $* " in
  *" --out "*|*" --out="*|*" drives "*|*" toc "*) exec "$here/build/bin/trovast-rip" "$@" ;;
  *) exec "$here/build/bin/trovast-rip" --out trovast-out "$@" ;;
esac
