#!/usr/bin/env bash
# The read offset found with the AccurateRip database (a stand-in whose
# answer holds the image's own v1 and frame-450 values, computed here apart
# from the program): trovast-rip offset finds the virtual drive's +6, +667 and
# -1164, stores it for the drive with --store (a rip then is accurate), and
# shows what a drive offset list names for the drive; a rip on the +667 drive
# without the correction is accurate with pressing offset +667; a disc too
# short for the search and a list that is no list are refused.
set -euo pipefail
bin="$1"
src="$2"
source "$src/tools/trovast-rip/test-common.sh"
mkdir -p "$work/root"

# Three tracks of 8 seconds of noise (blocks 0, 600, 1200; lead-out 1800).
"$py" - "$work/disc.bin" <<'EOF'
import random, sys
random.seed(5)
open(sys.argv[1], 'wb').write(bytes(random.getrandbits(8) for _ in range(1800 * 2352)))
EOF
cue() {  # name, then fault statements
  local name="$1"; shift
  { printf 'FILE "disc.bin" BINARY\n'
    for f in "$@"; do printf 'REM FAULT %s\n' "$f"; done
    printf '  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:08:00\n  TRACK 03 AUDIO\n    INDEX 01 00:16:00\n'
  } > "$work/$name.cue"
}
cue clean
"$rip" toc --image "$work/clean.cue" --no-cddb > "$work/toc.txt" 2>&1 || fail "toc"
arid=$(sed -n 's/^AccurateRip id: //p' "$work/toc.txt")
[[ "$arid" =~ ^003-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}$ ]] || fail "AccurateRip id '$arid'"

# One block of v1 sums and frame-450 values.
"$py" - "$work/disc.bin" "$arid" "$work/root" <<'EOF'
import os, struct, sys
data = open(sys.argv[1], 'rb').read()
n, id1, id2, cddb = sys.argv[2].split('-')
starts = [0, 600, 1200, 1800]
block = struct.pack('<BIII', int(n), int(id1, 16), int(id2, 16), int(cddb, 16))
for k in range(3):
    words = struct.unpack('<%dI' % ((starts[k + 1] - starts[k]) * 588), data[starts[k] * 2352:starts[k + 1] * 2352])
    v1 = f450 = 0
    for m, w in enumerate(words, 1):
        if k == 0 and m < 2940: continue
        if k == 2 and m > len(words) - 2940: continue
        v1 = (v1 + w * m) & 0xffffffff
    for j in range(588):
        f450 = (f450 + words[450 * 588 + j] * (j + 1)) & 0xffffffff
    block += struct.pack('<BII', 3 + k, v1, f450)
path = os.path.join(sys.argv[3], id1[7], id1[6], id1[5])
os.makedirs(path, exist_ok=True)
open(os.path.join(path, 'dBAR-%s.bin' % sys.argv[2]), 'wb').write(block)
EOF
echo "{\"root\": \"$work/root\", \"lifetime\": 120}" > "$work/server.json"
start_stand_in file_server.py "$work/server.json" "$work/log"
profile="$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
printf '[Options\\AccurateRip]\r\nServer=http://127.0.0.1:%s\r\n' "$port" > "$profile"

for offset in +6 +667 -1164; do
  cue "o$offset" "OFFSET $offset"
  "$rip" offset --image "$work/o$offset.cue" > "$work/offset.txt" 2>&1 || fail "offset $offset"
  grep -qx "Read offset correction: $offset samples" "$work/offset.txt" || fail "offset $offset not found"
  grep -q "^Found on tracks 01, 02, 03, confirmed by the whole checksums of tracks 0[12], 0[23]$" "$work/offset.txt" ||
    fail "offset $offset votes"
done
grep -q "ReadOffset" "$profile" && fail "stored without --store"

# Stored for the drive, the rip is accurate without --offset.
"$rip" offset --image "$work/o+667.cue" --store > "$work/store.txt" 2>&1 || fail "offset --store"
section=$(sed -n 's/^Stored for the drive: \[\(.*\)\] ReadOffset=667$/\1/p' "$work/store.txt")
[ -n "$section" ] || fail "what was stored"
grep -qx $'ReadOffset=667\r\\?' "$profile" || fail "ReadOffset in the profile"
"$rip" rip --image "$work/o+667.cue" --no-cddb --accuraterip --format wav --out "$work/out" --yes > "$work/rip.txt" 2>&1 ||
  fail "rip with the stored offset"
grep -qx "AccurateRip: 3 of 3 tracks accurate (disc $arid)" "$work/rip.txt" || fail "accurate with the stored offset"

# Without the correction: every track accurate with pressing offset +667.
printf '[Options\\AccurateRip]\r\nServer=http://127.0.0.1:%s\r\n' "$port" > "$profile"
"$rip" rip --image "$work/o+667.cue" --no-cddb --accuraterip --format wav --out "$work/out" --yes > "$work/rip.txt" 2>&1 ||
  fail "rip without the correction"
grep -qx "Track 02: AccurateRip accurate with pressing offset +667 (v1, confidence 4 of 4)" "$work/rip.txt" ||
  fail "track 2 with the pressing offset"
grep -qx "AccurateRip: 3 of 3 tracks accurate with pressing offset +667 (disc $arid)" "$work/rip.txt" ||
  fail "pressing offset"

# The drive offset list: records of 69 bytes, the virtual drive's name in one.
"$rip" drives --image "$work/clean.cue" > "$work/drives.txt" 2>&1 || fail "drives"
"$py" - "$work/DriveOffsets.bin" <<'EOF'
import struct, sys
rec = lambda off, name: struct.pack('<h', off) + name.encode().ljust(32, b'\0') + b'\0' * 35
open(sys.argv[1], 'wb').write(rec(6, 'OTHER - DRIVE') + rec(667, 'TROVAST - VIRTUAL CD-ROM') + rec(-1164, '- X'))
EOF
"$rip" offset --image "$work/o+667.cue" --drive-offsets "$work/DriveOffsets.bin" > "$work/list.txt" 2>&1 ||
  fail "offset with the list"
grep -qx "Drive offset list: +667 samples for TROVAST - VIRTUAL CD-ROM" "$work/list.txt" || fail "the list's entry"
head -c 100 "$work/DriveOffsets.bin" > "$work/cut.bin"
"$rip" offset --image "$work/o+667.cue" --drive-offsets "$work/cut.bin" > "$work/cut.txt" 2>&1 && fail "a cut list"
grep -q "is not a whole number of records of 69 bytes" "$work/cut.txt" || fail "the cut list's message"
mkfifo "$work/fifo.bin"
timeout 20 "$rip" offset --image "$work/o+667.cue" --drive-offsets "$work/fifo.bin" > "$work/fifo.txt" 2>&1 &&
  fail "a FIFO for a list"
grep -q "not a regular file" "$work/fifo.txt" || fail "the FIFO's message"

# A disc without tracks long enough for the search.
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n' > "$work/short.cue"
"$rip" offset --image "$work/short.cue" > "$work/short.txt" 2>&1 && fail "a disc the database does not know"
grep -q "the read offset can't be found with this disc" "$work/short.txt" || fail "unknown disc message"
echo "rip-offset: ok"
