#!/usr/bin/env bash
# trovast-rip's cue sheet and rip log: a disc with audio hidden before track 1,
# a gap inside the image, a PREGAP of silence, INDEX 02, pre-emphasis, an ISRC
# and a catalogue number is ripped with each layout; the sheet reads back to
# the disc's TOC in our own image reader (and in cd-info for the single file),
# and ripping the sheet gives the same audio. The log names the gaps and
# CRCs, verify-log tells an edited log, and both files follow the audio's
# overwrite rule and fail cleanly.
set -euo pipefail
bin="$1"
src="$2"
source "$src/tools/trovast-rip/test-common.sh"

# The disc: 2,250 blocks of audio that is nowhere silent (so the hidden audio is a row of its own).
"$py" -c "
import struct
with open('$work/disc.bin', 'wb') as f:
    for b in range(2250):
        f.write(b''.join(struct.pack('<hh', (b * 7 + i) % 2000 + 100, -((b + i * 3) % 1500) - 100) for i in range(588)))
"
cat > "$work/disc.cue" <<'CUE'
CATALOG 0724357148923
PERFORMER "Band"
TITLE "Album"
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "One"
    INDEX 00 00:00:00
    INDEX 01 00:01:00
  TRACK 02 AUDIO
    TITLE "Two"
    FLAGS PRE
    ISRC USTRV9900002
    INDEX 00 00:10:00
    INDEX 01 00:11:30
    INDEX 02 00:15:00
  TRACK 03 AUDIO
    TITLE "Three"
    PREGAP 00:02:00
    INDEX 01 00:20:00
CUE

rip() {  # rip NAME EXPECTED-STATUS IMAGE ARGS...: into $work/NAME
  local name="$1" want="$2" image="$3" rc=0
  shift 3
  "$rip" --image "$image" --no-cddb --no-accuraterip --mode burst --format wav --out "$work/$name" "$@" \
    > "$work/$name-out.txt" 2> "$work/$name-err.txt" || rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: exit status $rc, expected $want"
}
toc() { "$rip" toc --image "$1" --no-cddb | grep -E '^[0-9]{2}  '; }
samples() { sox "$1" -t raw -; }

# One file per track: the hidden audio, three tracks, the sheet and the log.
rip tracks 0 "$work/disc.cue" --cue tracks --log --yes
[ "$(ls "$work/tracks" | wc -l)" -eq 6 ] || fail "tracks: $(ls "$work/tracks")"
cue="$work/tracks/Band-Album.cue"
log="$work/tracks/Band-Album.log"
grep -q "^Cue sheet: $cue$" "$work/tracks-out.txt" || fail "tracks: sheet not reported"
grep -q $'^CATALOG 0724357148923\r$' "$cue" || fail "tracks: catalogue number"
grep -q $'^    FLAGS PRE\r$' "$cue" || fail "tracks: pre-emphasis"
grep -q $'^    ISRC USTRV9900002\r$' "$cue" || fail "tracks: ISRC"
grep -q $'^    INDEX 02 00:03:45\r$' "$cue" || fail "tracks: INDEX 02"
# Our reader sees the disc's TOC (the hidden audio included) ...
[ "$(toc "$cue")" = "$(toc "$work/disc.cue")" ] || fail "tracks: the sheet's TOC differs: $(toc "$cue")"
# ... and the same audio: ripping the sheet gives the files ripped from the disc.
rip again 0 "$cue" --yes --no-log --cue tracks  # untrimmed, as a sheet wants
for f in "$work"/tracks/*.wav; do
  cmp -s <(samples "$f") <(samples "$work/again/$(basename "$f")") || fail "again: $(basename "$f") differs"
done

# The log: value lines, the gaps, and a checksum that holds.
grep -q '^Pre-gap             00:01:30, pre-emphasis$' "$log" || fail "log: track 2's gap"
grep -q '^Pre-gap             00:02:00$' "$log" || fail "log: track 3's gap"
grep -q '^Index 02            00:03:45$' "$log" || fail "log: INDEX 02"
[ "$(grep -c '^Copy CRC            [0-9A-F]\{8\}$' "$log")" -eq 4 ] || fail "log: four copy CRCs"
grep -q '^Catalog             0724357148923$' "$log" || fail "log: catalogue number"
"$rip" verify-log "$log" > "$work/verify-out.txt" || fail "verify-log: an intact log refused"
sed 's/^\(Copy CRC            \)[0-9A-F]/\1X/' "$log" > "$work/edited.log"
rc=0; "$rip" verify-log "$work/edited.log" 2> "$work/verify-err.txt" || rc=$?
[ "$rc" -eq 1 ] && grep -q 'does not match' "$work/verify-err.txt" || fail "verify-log: an edited log passed ($rc)"
head -n -1 "$log" > "$work/cut.log"
rc=0; "$rip" verify-log "$work/cut.log" 2> "$work/verify-err.txt" || rc=$?
[ "$rc" -eq 1 ] && grep -q 'no checksum' "$work/verify-err.txt" || fail "verify-log: a log without its last line passed"
rc=0; "$rip" verify-log "$work/none.log" 2> /dev/null || rc=$?
[ "$rc" -eq 1 ] || fail "verify-log: a missing log"
mkfifo "$work/fifo.log"
rc=0; "$rip" verify-log "$work/fifo.log" 2> "$work/verify-err.txt" || rc=$?
[ "$rc" -eq 1 ] && grep -q 'not a regular file' "$work/verify-err.txt" || fail "verify-log: a FIFO"
rc=0; "$rip" verify-log 2> /dev/null || rc=$?
[ "$rc" -eq 2 ] || fail "verify-log without a file: $rc"

# One file of the disc from block 0: our reader and cd-info (which takes the
# sectors from the file named like the sheet with .bin) read the disc's TOC.
rip single 0 "$work/disc.cue" --cue single --yes --no-log
image="$work/single/Band-Album.wav"
[ -f "$image" ] || fail "single: no image"
[ "$(soxi -s "$image")" -eq $((2400 * 588)) ] || fail "single: image length $(soxi -s "$image")"
grep -q '^FILE "Band-Album.wav" WAVE' "$work/single/Band-Album.cue" || fail "single: FILE line"
[ "$(toc "$work/single/Band-Album.cue")" = "$(toc "$work/disc.cue")" ] || fail "single: the sheet's TOC differs"
samples "$image" > "$work/single/Band-Album.bin"
cd-info --no-device-info --no-cddb --no-analyze --cue-file "$work/single/Band-Album.cue" > "$work/cdinfo.txt" 2>&1 ||
  fail "cd-info refused the sheet"
lsn() { awk '$1 ~ /^[0-9]+:$/ { print $1, $3, $NF }' "$work/cdinfo.txt"; }
[ "$(lsn)" = "$(printf '1: 000075 no\n2: 000855 yes\n3: 001650 no\n170: 002400 formatted)')" ] ||
  fail "cd-info: $(lsn)"

# The overwrite rule: kept without --overwrite, replaced with it.
printf 'mine\n' > "$cue"
rip keep 0 "$work/disc.cue" --cue tracks --out "$work/tracks"
grep -qx 'mine' "$cue" || fail "keep: the existing sheet was replaced"
rip keep 0 "$work/disc.cue" --cue tracks --out "$work/tracks" --overwrite
grep -q '^FILE' "$cue" || fail "overwrite: the sheet was not replaced"

# A folder where the log should go: the run says so and fails; the audio stays.
rm -f "$log"
mkdir "$log"
rip blocked 1 "$work/disc.cue" --out "$work/tracks" --overwrite --log
grep -q "can't write the log $log" "$work/blocked-err.txt" || fail "blocked: not reported"
[ -d "$log" ] && [ "$(ls -A "$log")" = "" ] || fail "blocked: the folder was touched"
[ "$(ls -A "$work/tracks" | grep -c -v -E '(\.(wav|cue)|\.log)$')" -eq 0 ] || fail "blocked: left $(ls -A "$work/tracks")"

# An interrupt while the tracks are read: neither a sheet, nor a log, nor the disc's file is left.
head -c $((75 * 2352 * 300)) /dev/urandom > "$work/long.bin"
printf 'FILE "long.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/long.cue"
"$rip" --image "$work/long.cue" --no-cddb --no-accuraterip --format wav --out "$work/int" --cue single --log \
  > "$work/int.txt" 2>&1 &
pid=$!
for _ in $(seq 400); do grep -q 'Track 01' "$work/int.txt" 2>/dev/null && break; sleep 0.05; done
kill -s INT $pid
rc=0; wait $pid || rc=$?
[ "$rc" -eq 130 ] || fail "interrupt: exit status $rc"
[ -z "$(find "$work/int" -type f 2>/dev/null)" ] || fail "interrupt: left $(find "$work/int" -type f)"

# Bad values are refused.
for bad in "--cue image" "--cue" "--log=1"; do
  rc=0
  # shellcheck disable=SC2086
  "$rip" --image "$work/disc.cue" --no-cddb $bad > /dev/null 2>&1 || rc=$?
  [ "$rc" -eq 2 ] || fail "'$bad': exit status $rc"
done
echo "trovast-rip cue sheet and log: ok"
