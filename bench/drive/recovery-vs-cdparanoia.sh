#!/usr/bin/env bash
# What each reader gets right on faulty drives: trovast-rip (secure and
# paranoia modes) beside cdparanoia in paranoia mode through the preload
# library, on the same image of noise with the same faults (jitter of +-300
# samples, 0.1 % flaky blocks with and without C2 pointers, consistently
# wrong blocks, unreadable blocks). For each reader the number of blocks that
# differ from the image; "covers" says whether every block cdparanoia got
# right trovast-rip got right too. Not run by the tests (a few minutes).
#
#   bench/drive/recovery-vs-cdparanoia.sh BUILD_BIN_DIR [MINUTES=2]
set -euo pipefail
bin=$(cd "${1:?usage: recovery-vs-cdparanoia.sh BUILD_BIN_DIR [MINUTES]}" && pwd)
minutes="${2:-2}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper="$here/../../tools/with-virtual-drive"
command -v cdparanoia > /dev/null || { echo "cdparanoia is not installed"; exit 2; }
command -v sox > /dev/null || { echo "sox is not installed"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
blocks=$((minutes * 60 * 75))
head -c $((blocks * 2352)) /dev/urandom > "$work/noise.bin"
image() {  # image NAME FAULT...
  { echo 'FILE "noise.bin" BINARY'
    echo 'REM FAULT SEED 7'
    for f in "${@:2}"; do echo "REM FAULT $f"; done
    printf '  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'; } > "$work/$1.cue"
}
image jitter "JITTER 300"
image flaky "SCATTER 0.1 FLAKY"
image flaky-c2 "SCATTER 0.1 FLAKY" "C2"
image wrong "DAMAGE 2000 5 WRONG"
image unreadable "DAMAGE 4000 3 UNREADABLE" "ERRORDELAY 20"

# The blocks of a raw PCM file that differ from the image's, one number a line.
bad_blocks() {
  python3 - "$work/noise.bin" "$1" <<'EOF'
import sys
a = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
n = len(a) // 2352
for i in range(n):
    if a[i * 2352:(i + 1) * 2352] != b[i * 2352:(i + 1) * 2352]:
        print(i)
EOF
}
ours() {  # ours IMAGE MODE: the raw PCM trovast-rip wrote
  rm -rf "$work/out"
  "$bin/trovast-rip" --image "$work/$1.cue" --no-cddb --format wav --out "$work/out" --yes --quiet --mode "$2" \
    > /dev/null 2>&1 || true
  local wav
  wav=$(find "$work/out" -name '*.wav' | head -1)
  if [ -n "$wav" ]; then sox "$wav" -t raw "$work/$1.$2.raw"; else : > "$work/$1.$2.raw"; fi
}
printf '%-12s %12s %12s %12s  %s\n' "faults" "cdparanoia" "secure" "paranoia" "trovast-rip covers cdparanoia"
for name in jitter flaky flaky-c2 wrong unreadable; do
  "$wrapper" --shim "$bin/trovast_sgshim.so" "$work/$name.cue" -- \
    cdparanoia -d '{cdrom}' 1 "$work/p.wav" > /dev/null 2>&1 || true
  if [ -f "$work/p.wav" ]; then sox "$work/p.wav" -t raw "$work/$name.cdp.raw"; else : > "$work/$name.cdp.raw"; fi
  rm -f "$work/p.wav"
  ours "$name" secure
  ours "$name" paranoia
  bad_blocks "$work/$name.cdp.raw" > "$work/cdp.bad"
  bad_blocks "$work/$name.secure.raw" > "$work/secure.bad"
  bad_blocks "$work/$name.paranoia.raw" > "$work/paranoia.bad"
  # Blocks right in cdparanoia's copy but wrong in ours.
  covers=yes
  for mode in secure paranoia; do
    missed=$(comm -13 <(sort "$work/cdp.bad") <(sort "$work/$mode.bad") | wc -l)
    [ "$missed" -eq 0 ] || covers="no ($mode misses $missed)"
  done
  printf '%-12s %12s %12s %12s  %s\n' "$name" "$(wc -l < "$work/cdp.bad")" "$(wc -l < "$work/secure.bad")" \
    "$(wc -l < "$work/paranoia.bad")" "$covers"
done
echo "(blocks that differ from the image, of $blocks)"
