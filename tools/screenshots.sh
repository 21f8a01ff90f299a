#!/usr/bin/env bash
# Builds Trovast and writes pictures of the main window in its three view
# modes and of the extraction progress dialog, at the default font and at 1.5
# times its size, to docs/screenshots/, taken
# from a virtual X server (Xvfb) with the real X11 platform.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build" --target trovast-screenshots -- -j2 >/dev/null
out="$here/docs/screenshots"
mkdir -p "$out"
# A settings profile of its own, so that the pictures do not depend on the user's.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for scale in "" 1.5; do
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$here/build/bin/trovast-screenshots" "$out" $scale
done
