#!/usr/bin/env bash
# Rips one noise image again and again through the virtual drive, taking
# turns between cdparanoia (paranoia mode, -Z, and through the generic node),
# icedax and trovast-rip, and checks every WAV against the image's samples.
# Run it beside a build to put the machine under load; any difference is a
# failure (exit 1) and the WAV is kept for a look.
#
#   bench/drive/rip-stress.sh BUILD_BIN_DIR [RIPS] [SECONDS_OF_AUDIO]
set -euo pipefail
bin=$(cd "${1:?usage: rip-stress.sh BUILD_BIN_DIR [RIPS] [SECONDS]}" && pwd)
rips="${2:-200}"
seconds="${3:-120}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper="$here/../../tools/with-virtual-drive"
for tool in cdparanoia icedax sox; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
head -c $((seconds * 75 * 2352)) /dev/urandom > "$work/noise.bin"
printf 'FILE "noise.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/noise.cue"
wrap() { "$wrapper" --shim "$bin/trovast_sgshim.so" "$work/noise.cue" -- "$@"; }
bad=0
declare -A count=()
for i in $(seq 1 "$rips"); do
  out="$work/rip-$i.wav"
  case $((i % 5)) in
    0) tool="cdparanoia"; wrap timeout 120 cdparanoia -d '{cdrom}' 1 "$out" > "$work/log" 2>&1 || true ;;
    1) tool="cdparanoia -Z"; wrap timeout 120 cdparanoia -Z -d '{cdrom}' 1 "$out" > "$work/log" 2>&1 || true ;;
    2) tool="cdparanoia -g"; wrap timeout 120 cdparanoia -Z -g '{sg}' 1 "$out" > "$work/log" 2>&1 || true ;;
    3) tool="icedax"; (cd "$work" && wrap timeout 120 icedax dev='{cdrom}' -t 1 -q "$out" > "$work/log" 2>&1) || true ;;
    4) tool="trovast-rip"
       rm -rf "$work/tr"
       timeout 120 "$bin/trovast-rip" --image "$work/noise.cue" --out "$work/tr" --no-cddb --quiet > "$work/log" 2>&1 || true
       out=$(find "$work/tr" -name '*.wav' 2>/dev/null | head -1) ;;
  esac
  count[$tool]=$(( ${count[$tool]:-0} + 1 ))
  if [ -z "$out" ] || [ ! -f "$out" ] || ! sox "$out" -t raw - 2>/dev/null | cmp -s - "$work/noise.bin"; then
    bad=$((bad + 1))
    keep="${TMPDIR:-/tmp}/rip-stress-$i.wav"
    [ -n "$out" ] && [ -f "$out" ] && cp "$out" "$keep"
    echo "rip $i ($tool) differs from the image; kept as $keep; log: $(tail -2 "$work/log" | tr '\n' ' ')"
  fi
  [ -n "$out" ] && rm -f "$out"
done
for t in "${!count[@]}"; do echo "  $t: ${count[$t]} rips"; done
echo "$rips rips of a $seconds-second image: $bad differ from the image"
[ "$bad" -eq 0 ]
