#!/usr/bin/env bash
# trovast-rip on virtual drives that misbehave: secure reading corrects a read
# offset (the WAV files' samples, read with sox, equal those of a faultless drive), reports blocks it
# could not read with certainty and ends with status 3, burst reading does not
# notice, test & copy finds a flaky track's CRC mismatch, and bad option values
# are refused.
set -euo pipefail
bin="$1"
rip="$bin/trovast-rip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
unset TROVAST_VIRTUAL_DRIVES TROVAST_DRIVE_FAULTS
mkdir -p "$HOME" "$XDG_CONFIG_HOME/BRANNOCK"
fail() { echo "FAIL: $*"; for f in "$work"/*.txt; do echo "--- $f"; cat "$f"; done; exit 1; }

disc() {  # disc NAME FAULT...: three tracks of 4 s with the faults
  { echo "AUDIO 300"; echo "AUDIO 300"; echo "AUDIO 300"; for f in "${@:2}"; do echo "FAULT $f"; done; } > "$work/$1.txt"
}
run() {  # run NAME EXPECTED-STATUS ARGS...: rips into $work/NAME
  local name="$1" want="$2"
  shift 2
  local rc=0
  "$rip" --image "$work/$name.txt" --no-cddb --format wav --out "$work/$name" --yes "$@" \
    > "$work/$name-out.txt" 2> "$work/$name-err.txt" || rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: exit status $rc, expected $want"
}

disc clean
run clean 0
[ "$(ls "$work/clean" | wc -l)" -eq 3 ] || fail "clean: three files"

# A drive with read offset +667 that overreads: corrected, the files are the faultless drive's.
disc offset "OFFSET 667 OVERREAD"
disc offset-burst "OFFSET 667 OVERREAD"
run offset-burst 0 --mode burst
run offset 0 --mode secure --offset 667
samples() { sox "$1" -t raw -; }  # the audio only (the files' tags hold the time of the rip)
for f in "$work"/clean/*.wav; do
  cmp -s <(samples "$f") <(samples "$work/offset/$(basename "$f")") ||
    fail "offset: $(basename "$f") differs from the faultless rip"
done
first=$(ls "$work/clean" | head -1)
! cmp -s <(samples "$work/clean/$first") <(samples "$work/offset-burst/$first") ||
  fail "offset: burst without correction gave the faultless audio"

# Blocks 400-401 always wrong (flagged by C2), block 750 unreadable: the files
# are written, the ranges named, status 3.
disc damaged "DAMAGE 400 2 WRONG" "DAMAGE 750 1 UNREADABLE" "C2" "ERRORDELAY 1"
run damaged 3 --mode secure --max-rereads 4
grep -q '3 of 3 tracks written' "$work/damaged-out.txt" || fail "damaged: files not written"
grep -q ': not all audio could be read with certainty (00:01.25-00:01.26)$' "$work/damaged-err.txt" ||
  fail "damaged: track 2's range"
grep -q ': not all audio could be read with certainty (00:02.00-00:02.00)$' "$work/damaged-err.txt" ||
  fail "damaged: track 3's range"
[ "$(grep -c 'with certainty' "$work/damaged-err.txt")" -eq 2 ] || fail "damaged: only tracks 2 and 3"
# Burst reading does not notice the wrong blocks.
disc wrong "DAMAGE 400 2 WRONG" "C2"
run wrong 0 --mode burst

# Test & copy in burst mode: a block wrong on every read gives different CRCs.
disc flaky "DAMAGE 350 1 FLAKY" "FLAKYREADS 100"
run flaky 3 --mode burst --test-copy --tracks 2
grep -q 'test CRC [0-9A-F]\{8\}, copy CRC [0-9A-F]\{8\})$' "$work/flaky-err.txt" || fail "flaky: CRC mismatch"

for bad in "--mode fast" "--offset 3001" "--offset -x" "--max-rereads 1" "--max-rereads 100"; do
  rc=0
  # shellcheck disable=SC2086
  "$rip" --image "$work/clean.txt" --no-cddb $bad > /dev/null 2> "$work/bad-err.txt" || rc=$?
  [ "$rc" -eq 2 ] || fail "'$bad': exit status $rc"
done
echo "trovast-rip secure: ok"
