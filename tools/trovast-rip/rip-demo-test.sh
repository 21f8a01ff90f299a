#!/usr/bin/env bash
# The command-line ripper on a machine without drives: it makes the demo disc,
# rips it from a virtual drive, and the files hold the demo's three tracks
# (checked with soxi and ffprobe), named by the profile's default naming from
# the titles of the demo's CD-Text (the store does not know the disc).
set -euo pipefail
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
mkdir -p "$HOME"
unset TROVAST_VIRTUAL_DRIVES
# A run never changes the user's settings file (the drive library once
# stored the demo's virtual drive there).
profile="$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
mkdir -p "$(dirname "$profile")"
printf '[Options\\Cddb]\r\nEmail=user@example.org\r\n' > "$profile"
cp "$profile" "$work/profile.before"
if "$bin/trovast-rip" drives > "$work/drives.txt" 2>&1; then
  echo "trovast-rip demo: skipped (this machine has a drive)"; exit 0
fi
cmp "$profile" "$work/profile.before" || { echo "drives changed the profile"; exit 1; }
"$bin/trovast-rip" --out "$work/wav" > "$work/out.txt" 2> "$work/err.txt"
cmp "$profile" "$work/profile.before" || { echo "rip changed the profile"; cat "$profile"; exit 1; }
[ -z "$(ls "$work" | grep '^trovast-rip-')" ] || { echo "the private profile copy was left"; exit 1; }
grep -q 'No CD-ROM drive found: making a demo disc' "$work/err.txt"
grep -q '3 of 3 tracks written' "$work/out.txt"
# The demo's tunes last 30, 20 and 25 s; trailing silence (the next pre-gap) is trimmed.
for pair in "1 30.00" "2 20.00" "3 25.00"; do
  set -- $pair
  d=$(soxi -D "$work/wav/Tune $1.wav")
  awk -v d="$d" -v want="$2" 'BEGIN { exit !(d > want - 0.01 && d <= want) }' || { echo "Tune $1: $d s"; exit 1; }
done
"$bin/trovast-rip" --out "$work/ogg" --format ogg > "$work/out2.txt" 2>&1
# (ReplayGain tags add a field of side data after these.)
[[ "$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 "$work/ogg/Tune 2.ogg")" == vorbis,44100,2* ]]
echo "trovast-rip demo: ok"
