#!/usr/bin/env bash
# Secure reading on a slow virtual drive (8x, 2 MiB cache): the time of each
# read mode beside burst reading, and cdparanoia (paranoia mode) through the
# preload library on the same faulty drive. Also the peak memory, which must
# not grow with the disc's length. Not run by the tests (it takes minutes).
#
#   bench/drive/secure-ratios.sh BUILD_BIN_DIR [MINUTES]
set -euo pipefail
bin=$(cd "${1:?usage: secure-ratios.sh BUILD_BIN_DIR [MINUTES]}" && pwd)
minutes="${2:-74}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper="$here/../../tools/with-virtual-drive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
disc() {  # disc NAME FAULT...: one track of MINUTES on an 8x drive with a 2 MiB cache
  { printf 'AUDIO %02d:00:00\n' "$minutes"; echo "FAULT SPEED 8"; echo "FAULT CACHE 2048"
    for f in "${@:2}"; do echo "FAULT $f"; done; } > "$work/$1.txt"
}
disc plain
disc c2 C2
disc flaky-c2 C2 "SCATTER 0.1 FLAKY" "SEED 3"
disc flaky "SCATTER 0.1 FLAKY" "SEED 3"
burst=""
measure() {  # measure LABEL DISC ARGS...
  local label="$1" image="$2"
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$bin/trovast-rip" --image "$work/$image.txt" --no-cddb --format wav \
    --out "$work/out" --yes "$@" > /dev/null 2>&1 || true
  read -r seconds kib < "$work/time"
  [ -n "$burst" ] || burst="$seconds"
  awk -v l="$label" -v s="$seconds" -v b="$burst" -v k="$kib" \
    'BEGIN { printf "  %-34s %8.1f s  %5.2fx burst  %7d KiB\n", l, s, s / b, k }'
  rm -rf "$work/out"
}
echo "$minutes-minute disc, 8x drive, 2 MiB cache"
measure "burst" plain --mode burst
measure "secure, C2" c2 --mode secure
measure "secure, no C2" plain --mode secure
measure "burst, test & copy" plain --mode burst --test-copy
measure "secure, C2, 0.1 % flaky" flaky-c2 --mode secure
measure "paranoia" plain --mode paranoia
if command -v cdparanoia > /dev/null; then
  s0=$(date +%s.%N)
  "$wrapper" --shim "$bin/trovast_sgshim.so" "$work/plain.txt" -- cdparanoia -d '{cdrom}' 1 "$work/p.wav" \
    > /dev/null 2>&1 || true
  s1=$(date +%s.%N)
  awk -v s="$(echo "$s1 - $s0" | bc)" -v b="$burst" \
    'BEGIN { printf "  %-34s %8.1f s  %5.2fx burst\n", "cdparanoia (paranoia mode)", s, s / b }'
fi
