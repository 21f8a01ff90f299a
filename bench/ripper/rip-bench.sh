#!/usr/bin/env bash
# trovast-rip against peer tools, side by side in one run, as ratios of wall
# time (below 1.0 means trovast-rip is faster):
#   WAV from a CUE image      vs  bchunk -w (the same tracks), and vs cp of the .bin
#   MP3 while reading         vs  lame on the ripped WAV files, same bit rate
#   Ogg Vorbis while reading  vs  oggenc on the same WAV files, same bit rate
#   FLAC while reading        vs  flac on the same WAV files, level 5, verify on (both)
#   Opus while reading        vs  opusenc on the same WAV files, same bit rate
#   ReplayGain                    the FLAC and WAV rips (measured, the default) against
#                                 the same rips with --no-replaygain
#   AccurateRip                   the WAV rip checked against a stand-in database on
#                                 127.0.0.1 against the same rip with --no-accuraterip (every
#                                 rip computes the checksums; bench_checksums times them)
# and the peak memory (maximum resident set) of a 1-minute rip against a
# rip of the whole image, which must stay flat.
#
#   bench/ripper/rip-bench.sh BIN_DIR [minutes=74] [tracks=10] [bitrate=192]
#
# The image is a tone with noise made by sox (so the encoders have music-like
# work), in a temporary folder that is removed afterwards.
set -euo pipefail
bin="$1"
minutes="${2:-74}"
tracks="${3:-10}"
bitrate="${4:-192}"
rip="$bin/trovast-rip"
src="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in bchunk lame oggenc flac opusenc sox /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "needs $tool"; exit 2; }
done
work=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/BRANNOCK"
unset TROVAST_VIRTUAL_DRIVES

make_image() {  # name minutes tracks
  local name="$1" mins="$2" n="$3"
  local blocks=$((mins * 60 * 75)) per=$(( (mins * 60 * 75) / n ))
  sox -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw "$work/$name.bin" \
    synth $((mins * 60)) sine 220-880 pinknoise remix 1,2v-0.1 2,1v-0.1 gain -6 2> /dev/null
  {
    echo "FILE \"$name.bin\" BINARY"
    for ((t = 0; t < n; t++)); do
      local b=$((t * per))
      printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' $((t + 1)) $((b / 4500)) $((b % 4500 / 75)) $((b % 75))
    done
  } > "$work/$name.cue"
  echo "$blocks"
}

# Runs "$@" and prints "wall-seconds cpu-seconds" (user + system, children
# included): on a busy machine the processor time is the fairer measure.
wall() {
  if ! /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" > "$work/run.log" 2>&1; then
    echo "failed: $*" >&2
    tail -20 "$work/run.log" >&2
    exit 1
  fi
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time.txt"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
report() {  # label ours peer-name peer
  local ow oc pw pc
  read -r ow oc <<< "$2"
  read -r pw pc <<< "$4"
  printf '%-5s trovast-rip %6.2fs wall %6.2fs cpu | %-9s %6.2fs wall %6.2fs cpu | ratio wall %s cpu %s\n' \
    "$1" "$ow" "$oc" "$3" "$pw" "$pc" "$(ratio "$ow" "$pw")" "$(ratio "$oc" "$pc")"
}

echo "image: $minutes minutes in $tracks tracks, bit rate $bitrate kbit/s"
make_image disc "$minutes" "$tracks" > /dev/null
make_image short 1 1 > /dev/null
sync

# WAV: trovast-rip, bchunk -w, cp.
t_rip=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format wav --quiet --out "$work/rip-wav")
mkdir -p "$work/bchunk"
t_bchunk=$(wall bchunk -w "$work/disc.bin" "$work/disc.cue" "$work/bchunk/track")
t_cp=$(wall cp "$work/disc.bin" "$work/copy.bin")
rm -rf "$work/copy.bin" "$work/bchunk"
report WAV "$t_rip" "bchunk -w" "$t_bchunk"
report WAV "$t_rip" "cp" "$t_cp"

# MP3 and Ogg: encoding while reading against the encoders on the ripped WAV files.
wavs=("$work"/rip-wav/*.wav)
t_mp3=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format mp3 --bitrate "$bitrate" --quiet --out "$work/rip-mp3")
t_lame=$(wall bash -c 'for f in "$@"; do lame --quiet -b '"$bitrate"' --cbr "$f" "${f%.wav}.lame.mp3" || exit 1; done' _ "${wavs[@]}")
report MP3 "$t_mp3" "lame" "$t_lame"
t_ogg=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format ogg --bitrate "$bitrate" --quiet --out "$work/rip-ogg")
t_oggenc=$(wall bash -c 'for f in "$@"; do oggenc --quiet -b '"$bitrate"' -o "${f%.wav}.oggenc.ogg" "$f" || exit 1; done' _ "${wavs[@]}")
report Ogg "$t_ogg" "oggenc" "$t_oggenc"
printf '[Options\\File]\r\nFlacLevel=5\r\nFlacVerify=1\r\n' > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
t_flac=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format flac --quiet --out "$work/rip-flac")
t_flaccmd=$(wall bash -c 'for f in "$@"; do flac --silent -5 --verify -o "${f%.wav}.cmd.flac" "$f" || exit 1; done' _ "${wavs[@]}")
report FLAC "$t_flac" "flac" "$t_flaccmd"
t_flacng=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format flac --no-replaygain --quiet --out "$work/rip-flac-ng")
report FLAC "$t_flac" "no gain" "$t_flacng"
t_wavng=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format wav --no-replaygain --quiet --out "$work/rip-wav-ng")
report WAV "$t_rip" "no gain" "$t_wavng"
t_opus=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format opus --bitrate "$bitrate" --quiet --out "$work/rip-opus")
t_opusenc=$(wall bash -c 'for f in "$@"; do opusenc --quiet --bitrate '"$bitrate"' "$f" "${f%.wav}.cmd.opus" || exit 1; done' _ "${wavs[@]}")
report Opus "$t_opus" "opusenc" "$t_opusenc"

# AccurateRip: the database stand-in answers 404 (the disc is not in it), so
# the difference is the lookup and the check.
mkdir -p "$work/ar-root" "$work/ar-log"
echo "{\"root\": \"$work/ar-root\", \"lifetime\": 3600}" > "$work/ar.json"
python3 "$src/cdinfo/tests/file_server.py" "$work/ar.json" "$work/ar-log" > "$work/ar-port" &
server_pid=$!
for _ in $(seq 100); do grep -q PORT "$work/ar-port" 2>/dev/null && break; sleep 0.05; done
printf '[Options\\AccurateRip]\r\nServer=http://127.0.0.1:%s\r\n' "$(sed -n 's/^PORT //p' "$work/ar-port")" \
  > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
t_ar=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format wav --accuraterip --quiet --out "$work/rip-ar")
t_noar=$(wall "$rip" --image "$work/disc.cue" --no-cddb --format wav --no-accuraterip --quiet --out "$work/rip-noar")
report WAV "$t_ar" "no check" "$t_noar"

# Peak memory: 1 minute against the whole image.
peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }
m_short=$(peak "$rip" --image "$work/short.cue" --no-cddb --format wav --quiet --overwrite --out "$work/mem1")
m_long=$(peak "$rip" --image "$work/disc.cue" --no-cddb --format wav --quiet --overwrite --out "$work/mem2")
echo "peak memory  1 minute: ${m_short} KiB  $minutes minutes: ${m_long} KiB  ratio $(ratio "$m_long" "$m_short")"
