#!/usr/bin/env bash
# trovast-rip against cdparanoia -Z, both ripping the same 74-minute image
# (one track of noise) through the same virtual drive code: trovast-rip
# in-process, cdparanoia through the preload library. Prints the wall and
# CPU (user + system) time of each and their ratios; both WAVs must hold the
# image's samples.
#
#   bench/drive/rip-vs-cdparanoia.sh BUILD_BIN_DIR [MINUTES]
set -euo pipefail
bin=$(cd "${1:?usage: rip-vs-cdparanoia.sh BUILD_BIN_DIR [MINUTES]}" && pwd)
minutes="${2:-74}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper="$here/../../tools/with-virtual-drive"
command -v cdparanoia >/dev/null || { echo "cdparanoia is not installed"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
blocks=$((minutes * 60 * 75))
head -c $((blocks * 2352)) /dev/urandom > "$work/noise.bin"
printf 'FILE "noise.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/noise.cue"
sync

TIMEFORMAT='%R %U %S'
{ time "$bin/trovast-rip" --image "$work/noise.cue" --out "$work/trovast" --overwrite > "$work/trovast.log" 2>&1 ; } 2> "$work/trovast.time"
{ time "$wrapper" --shim "$bin/trovast_sgshim.so" "$work/noise.cue" -- \
    cdparanoia -Z -d '{cdrom}' 1 "$work/paranoia.wav" > "$work/paranoia.log" 2>&1 ; } 2> "$work/paranoia.time"

wav=$(find "$work/trovast" -name '*.wav' | head -1)
[ -n "$wav" ] || { echo "trovast-rip wrote no WAV: $(tail -3 "$work/trovast.log")"; exit 1; }
sox "$wav" -t raw - | cmp -s - "$work/noise.bin" || { echo "trovast-rip's WAV differs from the image"; exit 1; }
sox "$work/paranoia.wav" -t raw - | cmp -s - "$work/noise.bin" || { echo "cdparanoia's WAV differs from the image"; exit 1; }

read -r tw tu ts < "$work/trovast.time"
read -r pw pu ps < "$work/paranoia.time"
awk -v m="$minutes" -v tw="$tw" -v tu="$tu" -v ts="$ts" -v pw="$pw" -v pu="$pu" -v ps="$ps" 'BEGIN {
  printf "%d-minute image, one track, WAV out\n", m
  printf "  trovast-rip      wall %7.2f s  cpu %7.2f s\n", tw, tu + ts
  printf "  cdparanoia -Z    wall %7.2f s  cpu %7.2f s\n", pw, pu + ps
  printf "  ratio trovast-rip / cdparanoia: wall %.2f, cpu %.2f\n", tw / pw, (tu + ts) / (pu + ps)
}'
