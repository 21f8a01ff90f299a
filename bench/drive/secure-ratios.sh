#!/usr/bin/env bash
# Secure reading on a slow virtual drive (8x, 2 MiB cache): the time of each
# read mode beside burst reading, and cdparanoia (paranoia mode) through the
# preload library on the same faulty drive. Also the peak memory, which must
# not grow with the disc's length (a 1-minute secure rip beside the long one).
# Not run by the tests (it takes minutes). The drive's delay is time spent
# waiting, so with PARALLEL=1 every rip runs at once, each on a drive of its
# own: a 74-minute run then takes the time of the slowest mode, not the sum.
#
#   [PARALLEL=1] bench/drive/secure-ratios.sh BUILD_BIN_DIR [MINUTES]
set -euo pipefail
bin=$(cd "${1:?usage: secure-ratios.sh BUILD_BIN_DIR [MINUTES]}" && pwd)
minutes="${2:-74}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper="$here/../../tools/with-virtual-drive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
disc() {  # disc NAME MINUTES FAULT...: one track on an 8x drive with a 2 MiB cache
  { printf 'AUDIO %02d:00:00\n' "$2"; echo "FAULT SPEED 8"; echo "FAULT CACHE 2048"
    for f in "${@:3}"; do echo "FAULT $f"; done; } > "$work/$1.txt"
}
disc plain "$minutes"
disc c2 "$minutes" C2
disc flaky-c2 "$minutes" C2 "SCATTER 0.1 FLAKY" "SEED 3"
disc short 1
n=0
labels=()
run() {  # run LABEL DISC ARGS...: the time and peak memory of one rip into $work/result.N
  local out="$work/out.$n" result="$work/result.$n" image="$2"
  labels+=("$1")
  shift 2
  ( /usr/bin/time -f '%e %M' -o "$result" "$bin/trovast-rip" --image "$work/$image.txt" --no-cddb --format wav \
      --out "$out" --yes "$@" > /dev/null 2>&1 || true
    rm -rf "$out" ) &
  [ "${PARALLEL:-0}" = 1 ] || wait
  n=$((n + 1))
}
run "burst" plain --mode burst
run "secure, C2" c2 --mode secure
run "secure, no C2" plain --mode secure
run "burst, test & copy" plain --mode burst --test-copy
run "secure, C2, 0.1 % flaky" flaky-c2 --mode secure
run "secure, C2 trusted" c2 --mode secure --trust-c2
run "secure, C2 trusted, 0.1 % flaky" flaky-c2 --mode secure --trust-c2
run "paranoia" plain --mode paranoia
run "secure, no C2, 1 minute (memory)" short --mode secure
paranoia=""
if command -v cdparanoia > /dev/null; then
  ( s0=$(date +%s.%N)
    "$wrapper" --shim "$bin/trovast_sgshim.so" "$work/plain.txt" -- cdparanoia -d '{cdrom}' 1 "$work/p.wav" \
      > /dev/null 2>&1 || true
    s1=$(date +%s.%N)
    echo "$s1 - $s0" | bc > "$work/paranoia.time"
    rm -f "$work/p.wav" ) &
  [ "${PARALLEL:-0}" = 1 ] || wait
  paranoia=1
fi
wait
echo "$minutes-minute disc, 8x drive, 2 MiB cache${PARALLEL:+, rips run in parallel}"
read -r burst _ < "$work/result.0"
for ((i = 0; i < n; i++)); do
  read -r seconds kib < "$work/result.$i"
  awk -v l="${labels[$i]}" -v s="$seconds" -v b="$burst" -v k="$kib" \
    'BEGIN { printf "  %-34s %8.1f s  %5.2fx burst  %7d KiB\n", l, s, s / b, k }'
done
if [ -n "$paranoia" ]; then
  awk -v s="$(cat "$work/paranoia.time")" -v b="$burst" \
    'BEGIN { printf "  %-34s %8.1f s  %5.2fx burst\n", "cdparanoia (paranoia mode)", s, s / b }'
fi
