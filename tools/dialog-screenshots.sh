#!/usr/bin/env bash
# Pictures of every dialog (each Options page) at the default font and at
# 1.5 times its size, in docs/screenshots/, taken on a virtual X server
# (Xvfb) with the real X11 platform.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build" --target trovast-dialog-screenshots -- -j2 >/dev/null
out="$here/docs/screenshots"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A settings profile of its own, so that the pictures do not depend on the user's.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for scale in "" 1.5; do
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$here/build/bin/trovast-dialog-screenshots" "$out" $scale
done
