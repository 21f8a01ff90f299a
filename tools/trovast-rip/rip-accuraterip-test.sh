#!/usr/bin/env bash
# trovast-rip checked against an AccurateRip stand-in (file_server.py on
# 127.0.0.1) whose answer for the disc holds the checksums of the image's own
# audio, computed here independently of the program: every track accurate;
# a consistently misread block in burst mode makes its track "not accurate"
# and leaves the others accurate; a drive with a read offset of +667 gives
# accurate tracks with the correction and not without; a disc the database
# does not know, and a server that fails, are reported and the rip stands.
set -euo pipefail
bin="$1"
src="$2"
source "$src/tools/trovast-rip/test-common.sh"
mkdir -p "$work/root"

# Three tracks of 3, 4 and 3 seconds (blocks 0, 225, 525; lead-out 750).
"$py" - "$work/disc.bin" <<'EOF'
import math, random, struct, sys
random.seed(11)
out = bytearray()
for seconds, freq in ((3, 440.0), (4, 523.0), (3, 392.0)):
    for n in range(seconds * 44100):
        v = int(7000 * math.sin(2 * math.pi * freq * n / 44100)) + random.randint(-200, 200)
        out += struct.pack('<hh', v, v // 2)
open(sys.argv[1], 'wb').write(out)
EOF
cue() {  # name, then fault statements
  local name="$1"; shift
  { printf 'FILE "disc.bin" BINARY\n'
    for f in "$@"; do printf 'REM FAULT %s\n' "$f"; done
    printf '  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n  TRACK 03 AUDIO\n    INDEX 01 00:07:00\n'
  } > "$work/$name.cue"
}
cue clean
"$rip" toc --image "$work/clean.cue" --no-cddb > "$work/toc.txt" 2>&1 || fail "toc"
arid=$(sed -n 's/^AccurateRip id: //p' "$work/toc.txt")
[[ "$arid" =~ ^003-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}$ ]] || fail "AccurateRip id '$arid'"

# The database's answer: block 1 holds track 1's v1 and track 3's v2, block 2
# track 2's v2 (and another pressing's sums elsewhere).
"$py" - "$work/disc.bin" "$arid" "$work/root" <<'EOF'
import os, struct, sys
data = open(sys.argv[1], 'rb').read()
arid = sys.argv[2]
n, id1, id2, cddb = arid.split('-')
starts = [0, 225, 525, 750]
def sums(k):
    words = struct.unpack('<%dI' % ((starts[k + 1] - starts[k]) * 588), data[starts[k] * 2352:starts[k + 1] * 2352])
    total = len(words)
    v1 = v2 = 0
    for m, w in enumerate(words, 1):
        if k == 0 and m < 2940: continue
        if k == 2 and m > total - 2940: continue
        p = w * m
        v1 = (v1 + (p & 0xffffffff)) & 0xffffffff
        v2 = (v2 + (p & 0xffffffff) + (p >> 32)) & 0xffffffff
    return v1, v2
s = [sums(k) for k in range(3)]
head = struct.pack('<BIII', int(n), int(id1, 16), int(id2, 16), int(cddb, 16))
entry = lambda conf, crc: struct.pack('<BII', conf, crc, 0)
block1 = head + entry(5, s[0][0]) + entry(3, 0x12345678) + entry(9, s[2][1])
block2 = head + entry(2, 0x0badf00d) + entry(4, s[1][1]) + entry(1, 0x0badcafe)
path = os.path.join(sys.argv[3], id1[7], id1[6], id1[5])
os.makedirs(path, exist_ok=True)
open(os.path.join(path, 'dBAR-%s.bin' % arid), 'wb').write(block1 + block2)
EOF
echo "{\"root\": \"$work/root\", \"lifetime\": 120}" > "$work/server.json"
start_stand_in file_server.py "$work/server.json" "$work/log"
printf '[Options\\AccurateRip]\r\nServer=http://127.0.0.1:%s\r\n' "$port" > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"

run() {  # name, then trovast-rip's options
  local name="$1"; shift
  "$rip" rip --image "$work/$name.cue" --no-cddb --format wav --out "$work/out-$name" --yes "$@" > "$work/$name.txt" 2>&1
}
run clean --accuraterip || fail "clean rip"
grep -qx 'Track 01: AccurateRip accurate (v1, confidence 5 of 5)' "$work/clean.txt" || fail "track 1"
grep -qx 'Track 02: AccurateRip accurate (v2, confidence 4 of 4)' "$work/clean.txt" || fail "track 2"
grep -qx 'Track 03: AccurateRip accurate (v2, confidence 9 of 9)' "$work/clean.txt" || fail "track 3"
grep -qx "AccurateRip: 3 of 3 tracks accurate (disc $arid)" "$work/clean.txt" || fail "summary"

# Burst reading is not checked unless asked; secure reading is.
run clean || fail "burst rip"
! grep -q AccurateRip "$work/clean.txt" || fail "checked without being asked"
run clean --mode secure || fail "secure rip"
grep -q "AccurateRip: 3 of 3 tracks accurate" "$work/clean.txt" || fail "secure reading not checked"

# Two blocks of track 2 misread the same way every time, read in burst mode.
cue wrong 'DAMAGE 300 2 WRONG'
run wrong --accuraterip || fail "rip with a misread block"
grep -qx 'Track 02: AccurateRip not accurate (stored rips with confidence up to 4)' "$work/wrong.txt" || fail "misread track"
grep -q 'Track 01: AccurateRip accurate' "$work/wrong.txt" || fail "track 1 beside the misread one"
grep -q 'Track 03: AccurateRip accurate' "$work/wrong.txt" || fail "track 3 beside the misread one"

# A drive that reads 667 samples early: accurate with the correction only.
cue offset 'OFFSET +667 OVERREAD'
run offset --accuraterip --offset 667 || fail "rip with the offset corrected"
grep -q "AccurateRip: 3 of 3 tracks accurate" "$work/offset.txt" || fail "offset +667 corrected"
run offset --accuraterip || fail "rip without the correction"
# Without it, the pressing offset's search (v1 only) finds track 1's v1; the
# database holds only v2 sums for the others.
grep -qx 'Track 01: AccurateRip accurate with pressing offset +667 (v1, confidence 5 of 5)' "$work/offset.txt" ||
  fail "offset +667 uncorrected, track 1"
grep -q "AccurateRip: 1 of 3 tracks accurate with pressing offset +667" "$work/offset.txt" || fail "offset +667 uncorrected"

# Not in the database; a failing server. The rip stands either way.
mv "$work/root" "$work/root.away"; mkdir "$work/root"
run clean --accuraterip || fail "rip of an unknown disc"
grep -qx "AccurateRip: disc $arid is not in the database" "$work/clean.txt" || fail "unknown disc"
printf '[Options\\AccurateRip]\r\nServer=http://127.0.0.1:1\r\n' > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
run clean --accuraterip || fail "rip with the database unreachable"
grep -q "^AccurateRip: the lookup failed (.*); the rip is not verified" "$work/clean.txt" || fail "unreachable database"
[ -f "$work/out-clean/Track 03.wav" ] || [ "$(ls "$work/out-clean" | wc -l)" -ge 3 ] || fail "files of the unverified rip"
echo "rip-accuraterip: ok"
