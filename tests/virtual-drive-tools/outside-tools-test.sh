#!/usr/bin/env bash
# Outside programs that read CDs, pointed at images through the wrapper and
# the preload library, must see the disc the project itself reads:
#   cd-info, cd-discid, cdparanoia -Q and icedax -J report the same tracks,
#   lead-out, catalogue number, ISRCs and disc ids as toc-report (the
#   project's libraries) and libdiscid (discid-of) on the same TOC; icedax
#   and cd-info show the CD-Text;
#   cdparanoia (-Z and paranoia mode), icedax and trovast-rip rip a track of
#   a noise image byte for byte as the image holds it.
# Two discs: a plain one (noise, CD-Text) and an Enhanced CD whose data track
# (207,256) lies in a second session after the audio session's lead-out
# (195,856); the audio offsets between are made up, the disc ids computed.
#
#   outside-tools-test.sh BUILD_BIN_DIR SOURCE_DIR      (exit 77: a tool is missing)
set -euo pipefail
bin="$1"
src="$2"
missing=()
for tool in cd-info cd-discid cdparanoia icedax sox; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: ${missing[*]} not installed (tools/install-deps.sh installs them)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
wrap() { "$src/tools/with-virtual-drive" --shim "$bin/trovast_sgshim.so" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }
expect() {  # what, got, want
  [ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

# --- the images -------------------------------------------------------------
head -c $((3000 * 2352)) /dev/urandom > plain.bin
cat > plain.cue <<'EOF'
CATALOG 0724357148923
PERFORMER "The Testers"
TITLE "Plain Disc"
FILE "plain.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Song 1"
    ISRC XXTRV2600001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Song 2"
    ISRC XXTRV2600002
    INDEX 01 00:13:25
  TRACK 03 AUDIO
    TITLE "Song 3"
    ISRC XXTRV2600003
    INDEX 01 00:24:00
EOF
starts=(0 16012 33511 50600 67802 84403 101977 118000 134567 151000 166890 181234)
{
  echo "CATALOG 0724357148923"
  for i in "${!starts[@]}"; do
    next=$([ "$i" -lt 11 ] && echo "${starts[$((i + 1))]}" || echo 195856)
    line="AUDIO $((next - starts[i]))"
    [ "$i" -lt 2 ] && line="$line ISRC XXTRV26001$(printf %02d $((i + 1)))"
    echo "$line"
  done
  echo "SESSION"
  echo "DATA 22000"
} > cdx.disc

# --- one disc: every tool against the project's reading -----------------------
check_disc() {
  local image="$1" name="$2"
  "$bin/toc-report" "$image" > "$name.project" || fail "$name: toc-report"
  local first last leadout freedb mcn
  first=$(awk '$1 == "first" {print $2}' "$name.project")
  last=$(awk '$1 == "last" {print $2}' "$name.project")
  leadout=$(awk '$1 == "leadout" {print $2}' "$name.project")
  freedb=$(awk '$1 == "freedb" {print $2}' "$name.project")
  mcn=$(awk '$1 == "mcn" {print $2}' "$name.project")
  local lbas
  lbas=$(awk '$1 == "track" {printf "%s ", $3}' "$name.project")

  # libdiscid on the same TOC.
  # shellcheck disable=SC2086
  "$bin/discid-of" "$first" "$last" "$leadout" $lbas > "$name.libdiscid"
  expect "$name: freedb id, project vs libdiscid" "$freedb" "$(awk '$1 == "freedb" {print $2}' "$name.libdiscid")"
  local mbid
  mbid=$(awk '$1 == "musicbrainz" {print $2}' "$name.libdiscid")

  # cd-discid: id, track count, offsets (lead-in included), playing seconds.
  wrap "$image" -- cd-discid '{cdrom}' > "$name.cd-discid"
  local want
  want="$freedb $((last - first + 1)) $(for l in $lbas; do printf '%s ' $((l + 150)); done)$(((leadout + 150) / 75))"
  expect "$name: cd-discid" "$(cat "$name.cd-discid")" "$want"

  # cdparanoia -Q: begin and length of every audio track (its length ends the audio session).
  wrap "$image" -- cdparanoia -Q -d '{cdrom}' > "$name.cdparanoia" 2>&1
  awk '$1 == "audioend" {print $2, $3}' "$name.project" | while read -r n end; do
    local begin length
    begin=$(awk -v n="$n" '$1 == "track" && $2 == n {print $3}' "$name.project")
    length=$(awk -v n="$n." '$1 == n {print $2}' "$name.cdparanoia")
    expect "$name: cdparanoia length of track $n" "$length" "$((end - begin + 1))"
    expect "$name: cdparanoia begin of track $n" "$(awk -v n="$n." '$1 == n {print $4}' "$name.cdparanoia")" "$begin"
  done

  # icedax -J: starting sectors, lead-out, both disc ids, catalogue number, ISRCs.
  mkdir -p "icedax-$name"
  (cd "icedax-$name" && wrap "$work/$image" -- icedax -J -v all dev='{cdrom}' > ../"$name.icedax" 2>&1)
  local sectors
  sectors=$(sed -n '/starting sectors/,/lead-out/p' "$name.icedax" | tr -d '()' | grep -o '[0-9]*\. *[0-9]*\|lead-out *[0-9]*' |
            awk '{print $NF}' | tr '\n' ' ')
  expect "$name: icedax starting sectors" "$sectors" "$lbas$leadout "
  expect "$name: icedax CDDB id" "$(awk '/^CDDB discid/ {print $3}' "$name.icedax")" "0x$freedb"
  expect "$name: icedax CDINDEX id (libdiscid's id of the same TOC)" "$(awk '/^CDINDEX discid/ {print $3}' "$name.icedax")" "$mbid"
  expect "$name: icedax catalogue number" "$(grep -o 'Media catalog number: [0-9]*' "$name.icedax" | awk '{print $4}')" "$mcn"
  awk '$1 == "isrc" {print $2, $3}' "$name.project" | while read -r n code; do
    grep -q "T: *$n ISRC: ${code:0:2}-${code:2:3}-${code:5:2}-${code:7:5}" "$name.icedax" || fail "$name: icedax ISRC of track $n"
  done

  # cd-info: track list with LSNs and the lead-out, catalogue number, ISRCs.
  wrap "$image" -- cd-info --no-cddb --no-header --no-device-info '{cdrom}' > "$name.cd-info" 2>&1
  local lsns
  lsns=$(awk '/^ *[0-9]+: [0-9]+:[0-9]+:[0-9]+ +[0-9]+ / {printf "%d ", $3}' "$name.cd-info")
  expect "$name: cd-info LSNs" "$lsns" "$lbas$leadout "
  expect "$name: cd-info catalogue number" "$(awk -F': ' '/^Media Catalog Number/ {print $2}' "$name.cd-info")" "$mcn"
  awk '$1 == "isrc" {print $2, $3}' "$name.project" | while read -r n code; do
    grep -q "^TRACK *$n ISRC: $code" "$name.cd-info" || fail "$name: cd-info ISRC of track $n"
  done
}

check_disc plain.cue plain
check_disc cdx.disc cdx

# The plain disc's CD-Text, as icedax and cd-info show it.
grep -q "Album title: 'Plain Disc'.*from The Testers" plain.icedax || fail "icedax: album title"
grep -q "Track  2: 'Song 2'" plain.icedax || fail "icedax: track title"
grep -q "TITLE: Plain Disc" plain.cd-info && grep -q "TITLE: Song 3" plain.cd-info || fail "cd-info: CD-Text"

# The Enhanced CD: the data track in session 2 at 207,256, audio ending at the
# session's lead-out 195,856 for the project, cdparanoia and cd-info alike.
grep -qx "track 13 207256 data" cdx.project || fail "cdx: data track"
grep -qx "audioend 12 195855" cdx.project || fail "cdx: the project's end of track 12"
grep -q "^TOTAL  *195856 " cdx.cdparanoia || fail "cdx: cdparanoia's audio total"
grep -q "Last CD Session LSN: 207256" cdx.cd-info || fail "cdx: cd-info's last session"

# --- rips of track 2 of the noise image ---------------------------------------
dd if=plain.bin of=track2.raw bs=2352 skip=1000 count=800 status=none
samples() { sox "$1" -t raw -; }
wrap plain.cue -- cdparanoia -Z -d '{cdrom}' 2 paranoia-z.wav > /dev/null 2>&1
wrap plain.cue -- cdparanoia -d '{cdrom}' 2 paranoia.wav > /dev/null 2>&1
wrap plain.cue -- icedax dev='{cdrom}' -t 2 -q icedax.wav > /dev/null 2>&1
wrap plain.cue -- icedax dev='{cdrom}' -t 2 -q -paranoia icedax-paranoia.wav > /dev/null 2>&1
# Through the generic node (-g): cdparanoia talks to it with the sg driver's
# interface; a hang is a failure, not a stuck test.
wrap plain.cue -- timeout 60 cdparanoia -Z -g '{sg}' 2 paranoia-g.wav > paranoia-g.log 2>&1 ||
  fail "cdparanoia -g: $(tail -3 paranoia-g.log)"
for wav in paranoia-z.wav paranoia.wav paranoia-g.wav icedax.wav icedax-paranoia.wav; do
  samples "$wav" | cmp -s - track2.raw || fail "$wav differs from the image's sectors"
done
if [ -x "$bin/trovast-rip" ]; then
  "$bin/trovast-rip" --image "$work/plain.cue" --out "$work/rip" > rip.log 2>&1 || fail "trovast-rip: $(tail -3 rip.log)"
  # Named from the image's CD-Text: the store does not know the disc.
  ripped="rip/Song 2.wav"
  [ -f "$ripped" ] || fail "trovast-rip wrote no WAV of track 2 named from the CD-Text: $(ls rip)"
  samples "$ripped" | cmp -s - track2.raw || fail "trovast-rip's WAV differs from the image's sectors"
fi
# 99 tracks with 160-character titles: more text than one CD-Text block
# holds. Outside tools still read a whole block, with a title for track 99.
head -c $((99 * 100 * 2352)) /dev/zero > many.bin
{
  echo "TITLE \"$(printf 'D%.0s' $(seq 160))\""
  echo 'FILE "many.bin" BINARY'
  for t in $(seq 1 99); do
    at=$(((t - 1) * 100))
    printf '  TRACK %02d AUDIO\n    TITLE "%02d%s"\n    PERFORMER "%s"\n' "$t" "$t" "$(printf 't%.0s' $(seq 158))" \
      "$(printf 'p%.0s' $(seq 160))"
    printf '    INDEX 01 %02d:%02d:%02d\n' $((at / 4500)) $((at / 75 % 60)) $((at % 75))
  done
} > many.cue
wrap many.cue -- cd-info --no-cddb --no-header --no-device-info '{cdrom}' > many.cd-info 2>&1
grep -q "TITLE: 99t" many.cd-info || fail "cd-info: no CD-Text title for track 99 of 99"
grep -q "TITLE: 01t" many.cd-info || fail "cd-info: no CD-Text title for track 1 of 99"

# The wrapper's own refusals, and an image that cannot be loaded: an error,
# never a disc.
set +e
wrap missing.cue -- true 2> wrap.err
status=$?
set -e
expect "wrapper status for a missing image" "$status" 2
grep -q "missing.cue is not a readable file" wrap.err || fail "wrapper: no reason for a missing image"
printf 'AUDIO ten\n' > bad.disc
if wrap bad.disc -- cd-discid '{cdrom}' > bad.out 2> bad.err; then fail "cd-discid read a disc from a broken image"; fi
grep -q "bad.disc:1: AUDIO needs a length" bad.err || fail "no reason for the broken image: $(cat bad.err)"
echo "outside tools agree with the virtual drive: ok"
