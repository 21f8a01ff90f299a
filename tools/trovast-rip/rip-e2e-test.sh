#!/usr/bin/env bash
# trovast-rip end to end: a CUE image made here, the CDDB server stand-in
# answering, rips in every format. Checked with outside tools: the WAV
# audio against the image's sectors (sox), ID3 tags (mutagen), the Ogg
# stream and its comments (ogginfo, mutagen), FLAC decoded against the
# sectors (flac, metaflac), Opus lengths (opusinfo, ffprobe); names from the template, the
# playlist, the store asked before the server, and the exit statuses of a
# failed track and of Ctrl-C / SIGTERM (file removed); ReplayGain tags against ffmpeg.
set -euo pipefail
bin="$1"
src="$2"
source "$src/tools/trovast-rip/test-common.sh"

# Three tracks of 4, 3 and 5 seconds: a tone with noise, no silent sample at
# either end (so nothing is trimmed and the WAV data must equal the sectors).
"$py" - "$work/disc.bin" <<'EOF'
import math, random, struct, sys
random.seed(7)
out = bytearray()
for seconds, freq in ((4, 440.0), (3, 660.0), (5, 330.0)):
    for n in range(seconds * 44100):
        v = int(8000 * math.sin(2 * math.pi * freq * n / 44100)) + random.randint(1, 300)
        out += struct.pack('<hh', v, -v)
open(sys.argv[1], 'wb').write(out)
EOF
cat > "$work/disc.cue" <<'EOF'
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
  TRACK 03 AUDIO
    INDEX 01 00:07:00
EOF

# The TOC without the server: the store's defaults and the disc id.
"$rip" toc --image "$work/disc.cue" --no-cddb > "$work/toc.txt" 2> "$work/toc-err.txt" || fail "toc"
grep -q '^Tracks: 3, length: 00:12.00' "$work/toc.txt" || fail "toc length"
grep -q '^Artist: Unknown Artist' "$work/toc.txt" || fail "store default artist"
disc=$(sed -n 's/^CDDB disc id: //p' "$work/toc.txt")
[ ${#disc} -eq 8 ] || fail "disc id '$disc'"
# Blocks 0, 300 and 525, lead-out 900: the sums 1725 and 1*1 + 2*300 + 3*525 + 4*900.
grep -qx "AccurateRip id: 003-000006bd-00001690-$disc" "$work/toc.txt" || fail "AccurateRip id"
mbid=$(sed -n 's/^MusicBrainz disc id: //p' "$work/toc.txt")
[[ "$mbid" =~ ^[A-Za-z0-9._]{27}-$ ]] || fail "MusicBrainz disc id '$mbid'"
if [ -x "$bin/discid-of" ]; then
  [ "$mbid" = "$("$bin/discid-of" 1 3 900 0 300 525 | sed -n 's/^musicbrainz //p')" ] ||
    fail "MusicBrainz disc id '$mbid' is not libdiscid's"
fi

# The server stand-in knows the disc.
cat > "$work/server.json" <<EOF
{"lifetime": 120, "max_requests": 50,
 "entries": [{"category": "rock", "discid": "$disc", "dtitle": "Band / Live",
   "xmcd": "DISCID=$disc\nDTITLE=Band / Live\nDYEAR=1999\nDGENRE=Rock\nTTITLE0=One\nTTITLE1=Up/Down\nTTITLE2=Three"}]}
EOF
start_stand_in cddb_server.py "$work/server.json" "$work/log"
printf '[Options\\Cddb]\r\nHost=127.0.0.1:%s\r\nEmail=user@example.org\r\n[Options\\MusicBrainz]\r\nCdInfoOrder=3\r\n' "$port" \
  > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
requests() { ls "$work/log" | grep -c '\.head$' || true; }

templ='%a%b%n%s%h%s%t'
profile="$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"
cp "$profile" "$work/profile.before"
unchanged() { cmp -s "$profile" "$work/profile.before" || fail "$1 changed the settings profile: $(cat "$profile")"; }

# --- WAV, CD information from the server (the confirmation list is answered) ---
"$rip" --image "$work/disc.cue" --cddb --format wav --out "$work/wav" --template "$templ" --playlist \
  > "$work/wav.txt" 2> "$work/wav-err.txt" || fail "wav rip exit $?"
unchanged "rip --image"
[ "$(requests)" -eq 2 ] || fail "expected query and read, got $(requests) requests"
grep -q '3 of 3 tracks written' "$work/wav.txt" || fail "wav summary"
grep -q "Add data to the 'cdplayer.ini'?" "$work/wav-err.txt" || fail "confirmation not shown"
d="$work/wav/Band"
names=("01 - One" "02 - Up_Down" "03 - Three")
starts=(0 300 525)
lengths=(300 225 375)
for i in 0 1 2; do
  f="$d/${names[$i]}.wav"
  [ -f "$f" ] || fail "missing $f"
  cmp <(sox "$f" -t raw -) \
      <(tail -c +$((starts[$i] * 2352 + 1)) "$work/disc.bin" | head -c $((lengths[$i] * 2352))) \
    || fail "WAV data of ${names[$i]} differs from the image"
done
printf '#EXTM3U\r\n#EXTART:Band\r\n#EXTALB:Live\r\n#EXTINF:4,01 - One\r\n01 - One.wav\r\n#EXTINF:3,02 - Up_Down\r\n02 - Up_Down.wav\r\n#EXTINF:5,03 - Three\r\n03 - Three.wav\r\n' \
  | cmp - "$d/Band-Live.m3u" || fail "playlist"
[ -z "$(find "$work/wav" -name '.trovast-part-*')" ] || fail "part files left"
# The command line's choices apply to the run only (the drive library keeps its own section).
if grep -qE '^(SaveMode|MP3Encoder|DefaultSavePath|FilenameMode|CompiledSaveName1|AskCddb|ShowSaveAsDlg)=' \
    "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"; then fail "the options were written to the profile"; fi

# --- an existing playlist is replaced only with --overwrite, and only by a whole one ---
printf 'my own list\n' > "$d/Band-Live.m3u"
rm "$d/02 - Up_Down.wav"
"$rip" --image "$work/disc.cue" --no-cddb --format wav --out "$work/wav" --template "$templ" --playlist \
  > "$work/pl.txt" 2> "$work/pl-err.txt" || fail "playlist rip exit $?"
[ "$(cat "$d/Band-Live.m3u")" = "my own list" ] || fail "the playlist was replaced without --overwrite"
grep -q "Kept the existing file $d/Band-Live.m3u" "$work/pl-err.txt" || fail "kept playlist not reported"
"$rip" --image "$work/disc.cue" --no-cddb --format wav --out "$work/wav" --template "$templ" --playlist --overwrite \
  > "$work/pl.txt" 2> "$work/pl-err.txt" || fail "playlist rip exit $?"
grep -q '^#EXTM3U' "$d/Band-Live.m3u" || fail "--overwrite did not replace the playlist"
[ -z "$(find "$d" -name '.*')" ] || fail "temporary files left: $(find "$d" -name '.*')"

# --- toc and drives leave the settings profile alone too ---
"$rip" toc --image "$work/disc.cue" --no-cddb > /dev/null 2>&1 || fail "toc"
unchanged "toc --image"
"$rip" drives --image "$work/disc.cue" > /dev/null 2>&1 || true
unchanged "drives --image"

# --- MP3: the store has the disc now; the question to ask the server anyway is answered No ---
"$rip" --image "$work/disc.cue" --cddb --format mp3 --bitrate 128 --out "$work/mp3" --template "$templ" \
  > "$work/mp3.txt" 2> "$work/mp3-err.txt" || fail "mp3 rip exit $?"
[ "$(requests)" -eq 2 ] || fail "the server was asked although the store has the disc"
grep -q 'Found existing CD info' "$work/mp3-err.txt" || fail "ModeAsk question not shown"
f="$work/mp3/Band/02 - Up_Down.mp3"
"$py" - "$f" <<'EOF' || fail "ID3 tags"
import sys
from mutagen.id3 import ID3
from mutagen.mp3 import MP3
t = ID3(sys.argv[1], translate=False)
got = {k: str(t[k]) for k in ("TIT2", "TPE1", "TALB", "TRCK", "TYER")}
want = {"TIT2": "Up/Down", "TPE1": "Band", "TALB": "Live", "TRCK": "2", "TYER": "1999"}
assert got == want, got
assert "Rock" in str(t["TCON"]), t["TCON"]
data = open(sys.argv[1], "rb").read()
assert data[-128:-125] == b"TAG" and data[-128 + 3:-128 + 10] == b"Up/Down", data[-128:]
info = MP3(sys.argv[1]).info
assert abs(info.length - 3.0) < 0.1 and abs(info.bitrate - 128000) < 1000, (info.length, info.bitrate)
EOF

# --- Ogg Vorbis with the store's information and no server ---
"$rip" --image "$work/disc.cue" --no-cddb --format ogg --tracks 1,3 --out "$work/ogg" --template "$templ" \
  > "$work/ogg.txt" 2> "$work/ogg-err.txt" || fail "ogg rip exit $?"
[ "$(ls "$work/ogg/Band")" = "$(printf '01 - One.ogg\n03 - Three.ogg')" ] || fail "ogg files: $(ls "$work/ogg/Band")"
f="$work/ogg/Band/03 - Three.ogg"
ogginfo "$f" > "$work/ogginfo.txt" || fail "ogginfo"
"$py" - "$f" <<'EOF' || fail "Vorbis comments"
import sys
from mutagen.oggvorbis import OggVorbis
o = OggVorbis(sys.argv[1])
want = {"title": "Three", "artist": "Band", "album": "Live", "tracknumber": "03", "genre": "Rock", "date": "1999"}
got = {k: (o.get(k) or [""])[0] for k in want}
assert got == want, got
assert abs(o.info.length - 5.0) < 0.05, o.info.length
EOF

# --- FLAC: decoded, every track equals the image's sectors; tags, seek table, padding ---
"$rip" --image "$work/disc.cue" --no-cddb --format flac --out "$work/flac" --template "$templ" \
  > "$work/flac.txt" 2> "$work/flac-err.txt" || fail "flac rip exit $?"
start=0
for t in "01 - One:4" "02 - Up_Down:3" "03 - Three:5"; do
  f="$work/flac/Band/${t%:*}.flac"
  len=$(( ${t##*:} * 44100 * 4 ))
  flac -t -s "$f" 2> "$work/flac-t.txt" || fail "flac -t $t"
  flac -d -s -f --force-raw-format --endian=little --sign=signed -o "$work/d.raw" "$f" || fail "flac -d $t"
  [ "$(stat -c %s "$work/d.raw")" -eq "$len" ] || fail "$t length"
  cmp -s "$work/d.raw" <(tail -c +$((start + 1)) "$work/disc.bin" | head -c "$len") || fail "$t is not the image's audio"
  start=$((start + len))
done
metaflac --list "$work/flac/Band/02 - Up_Down.flac" > "$work/metaflac.txt"
for want in "type: 3 (SEEKTABLE)" "type: 1 (PADDING)" "total samples: 132300" "comment\[.*\]: TITLE=Up/Down" \
    "comment\[.*\]: TRACKTOTAL=3" "comment\[.*\]: ACCURATERIP_DISCID=003-000006bd-00001690-$disc" \
    "comment\[.*\]: MUSICBRAINZ_DISCID=$mbid"; do
  grep -q "$want" "$work/metaflac.txt" || fail "metaflac: no '$want'"
done
"$py" - "$work/flac/Band/02 - Up_Down.flac" <<'EOF' || fail "FLAC tags (mutagen)"
import sys
from mutagen.flac import FLAC
f = FLAC(sys.argv[1])
want = {"title": "Up/Down", "artist": "Band", "albumartist": "Band", "album": "Live", "tracknumber": "2",
        "tracktotal": "3", "date": "1999", "genre": "Rock"}
got = {k: (f.get(k) or [""])[0] for k in want}
assert got == want, got
assert f.info.total_samples == 3 * 44100 and f.info.md5_signature != 0, f.info.pprint()
EOF
# ReplayGain: track values against ffmpeg's loudness filter on each file, album values on the
# whole image, within 0.1 dB; the tags went into the padding (the audio stayed where it was).
lufs() { ffmpeg -nostats -hide_banner "$@" -af ebur128=peak=sample -f null - 2>&1 |
  sed -n '/Summary:/,$p' | sed -n 's/^ *I: *\(-*[0-9.]*\) LUFS/\1/p'; }
album=$(lufs -f s16le -ar 44100 -ac 2 -i "$work/disc.bin")
for t in "01 - One" "02 - Up_Down" "03 - Three"; do
  f="$work/flac/Band/$t.flac"
  track=$(lufs -i "$f")
  tags=$(metaflac --export-tags-to=- "$f")
  "$py" - "$track" "$album" "$tags" <<'EOF' || fail "ReplayGain of $t: $tags (ffmpeg: $track, album $album LUFS)"
import sys
track, album, tags = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
t = dict(l.split("=", 1) for l in tags.splitlines())
assert abs(float(t["REPLAYGAIN_TRACK_GAIN"].removesuffix(" dB")) - (-18 - track)) <= 0.1
assert abs(float(t["REPLAYGAIN_ALBUM_GAIN"].removesuffix(" dB")) - (-18 - album)) <= 0.1
assert 0.2 < float(t["REPLAYGAIN_TRACK_PEAK"]) <= float(t["REPLAYGAIN_ALBUM_PEAK"]) <= 1
EOF
done
grep -q "type: 1 (PADDING)" <(metaflac --list "$work/flac/Band/01 - One.flac") || fail "padding gone"
"$rip" --image "$work/disc.cue" --no-cddb --format flac --tracks 1 --no-replaygain --out "$work/flac-nogain" \
  --template "$templ" > "$work/flac-nogain.txt" 2> "$work/flac-nogain-err.txt" || fail "flac rip without gain"
tags=$(metaflac --export-tags-to=- "$work/flac-nogain/Band/01 - One.flac")
[[ "$tags" == *TITLE=One* && "$tags" != *REPLAYGAIN* ]] || fail "gain tags written: $tags"

# --- Opus: the exact length ---
"$rip" --image "$work/disc.cue" --no-cddb --format opus --bitrate 96 --tracks 3 --out "$work/opus" \
  --template "$templ" > "$work/opus.txt" 2> "$work/opus-err.txt" || fail "opus rip exit $?"
f="$work/opus/Band/03 - Three.opus"
opusinfo "$f" > "$work/opusinfo.txt" || fail "opusinfo"
grep -q "Playback length: 0m:05.000s" "$work/opusinfo.txt" || fail "opus length"
# ffprobe's duration runs to the last granule position, the pre-skip included.
skip=$(sed -n 's/^.*Pre-skip: //p' "$work/opusinfo.txt")
dur=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$f")
"$py" -c "assert abs($dur - $skip / 48000 - 5.0) < 1 / 48000, $dur" || fail "ffprobe length $dur"
"$py" - "$f" <<'EOF' || fail "Opus tags (mutagen)"
import sys
from mutagen.oggopus import OggOpus
o = OggOpus(sys.argv[1])
assert o["title"] == ["Three"] and o["album"] == ["Live"] and o["tracknumber"] == ["3"], o.pprint()
EOF

# --- Ogg Vorbis, Opus and MP3: the ReplayGain tags of each format, measured against ffmpeg on the
# image's own samples, and the cover.jpg the user keeps in the output folder embedded ---
slice() { tail -c +$(( $1 + 1 )) "$work/disc.bin" | head -c "$2"; }
track_lufs() { slice "$1" "$2" | ffmpeg -nostats -hide_banner -f s16le -ar 44100 -ac 2 -i - -af ebur128 -f null - 2>&1 |
  sed -n '/Summary:/,$p' | sed -n 's/^ *I: *\(-*[0-9.]*\) LUFS/\1/p'; }
ffmpeg -loglevel error -y -f lavfi -i color=green:size=64x48 -frames:v 1 "$work/front.jpg"
for fmt in ogg opus mp3; do
  mkdir -p "$work/$fmt-gain/Band"
  cp "$work/front.jpg" "$work/$fmt-gain/Band/cover.jpg"
  "$rip" --image "$work/disc.cue" --no-cddb --format "$fmt" --out "$work/$fmt-gain" --template "$templ" \
    > "$work/$fmt-gain.txt" 2> "$work/$fmt-gain-err.txt" || fail "$fmt rip exit $?"
  start=0
  for t in "01 - One:4" "02 - Up_Down:3" "03 - Three:5"; do
    len=$(( ${t##*:} * 44100 * 4 ))
    f="$work/$fmt-gain/Band/${t%:*}.$fmt"
    "$py" - "$f" "$(track_lufs $start $len)" "$album" "$work/front.jpg" <<'EOF' || fail "$fmt tags of $t"
import sys, base64, mutagen, mutagen.flac
f = mutagen.File(sys.argv[1])
track, album, want = float(sys.argv[2]), float(sys.argv[3]), open(sys.argv[4], "rb").read()
def one(key):
    v = f.tags[key]
    return str(v.text[0] if hasattr(v, "text") else v[0])
if sys.argv[1].endswith(".mp3"):
    tg, ag = one("TXXX:REPLAYGAIN_TRACK_GAIN"), one("TXXX:REPLAYGAIN_ALBUM_GAIN")
    pics = [(p.type, p.mime, p.data) for p in f.tags.getall("APIC")]
    title = one("TIT2")
else:
    pics = [(p.type, p.mime, p.data) for p in
            (mutagen.flac.Picture(base64.b64decode(v)) for v in f["metadata_block_picture"])]
    title = f["title"][0]
    if sys.argv[1].endswith(".opus"):
        # R128 gains: 1/256 dB towards -23 LUFS; no ReplayGain comments beside them.
        assert not any(k.upper().startswith("REPLAYGAIN") for k in f.keys()), f.keys()
        tg, ag = (str(int(one(k)) / 256 + 5) for k in ("R128_TRACK_GAIN", "R128_ALBUM_GAIN"))
    else:
        tg, ag = one("REPLAYGAIN_TRACK_GAIN"), one("REPLAYGAIN_ALBUM_GAIN")
        assert float(one("REPLAYGAIN_TRACK_PEAK")) <= float(one("REPLAYGAIN_ALBUM_PEAK")) <= 1
assert abs(float(tg.removesuffix(" dB")) - (-18 - track)) <= 0.1, (tg, track)
assert abs(float(ag.removesuffix(" dB")) - (-18 - album)) <= 0.1, (ag, album)
assert pics == [(3, "image/jpeg", want)], [(p[0], p[1], len(p[2])) for p in pics]
assert title, title
EOF
    start=$((start + len))
  done
done
ogginfo "$work/ogg-gain/Band/02 - Up_Down.ogg" > "$work/ogginfo.txt" 2>&1 || fail "ogginfo: $(cat "$work/ogginfo.txt")"
opusinfo "$work/opus-gain/Band/03 - Three.opus" > "$work/opusinfo2.txt" 2>&1 || fail "opusinfo after the gain tags"
grep -q "Playback length: 0m:05.000s" "$work/opusinfo2.txt" || fail "opus length after the gain tags"
"$rip" --image "$work/disc.cue" --no-cddb --format mp3 --tracks 1 --no-cover --out "$work/mp3-gain" --template "$templ" \
  --overwrite > /dev/null 2>&1 || fail "mp3 rip without a cover"
"$py" -c 'import sys, mutagen; assert not mutagen.File(sys.argv[1]).tags.getall("APIC")' \
  "$work/mp3-gain/Band/01 - One.mp3" || fail "--no-cover embedded a cover"

# --- a track that cannot be written (the file-size limit, whose signal once
# killed the run): the others are, the exit status is 1 ---
set +e
( ulimit -f 800; exec "$rip" --image "$work/disc.cue" --no-cddb --format wav --out "$work/full" \
    --template "$templ" > "$work/full.txt" 2> "$work/full-err.txt" )
rc=$?
set -e
[ $rc -eq 1 ] || fail "a failed track gave exit status $rc"
[ -f "$work/full/Band/01 - One.wav" ] && [ -f "$work/full/Band/02 - Up_Down.wav" ] || fail "good tracks missing"
[ ! -e "$work/full/Band/03 - Three.wav" ] || fail "the failed track left a file"
[ -z "$(find "$work/full" -name '.trovast-part-*')" ] || fail "part file left after a failure"
grep -q 'Track 03: failed' "$work/full-err.txt" || fail "failure not reported"

# --- usage errors ---
for args in "--format aac" "--tracks 3-1" "--template %b%n" "--template /etc/%t" "--bitrate 100" "bogus" \
    "--quiet --verbose"; do
  set +e; "$rip" $args > /dev/null 2>&1; rc=$?; set -e
  [ $rc -eq 2 ] || fail "'$args' gave exit status $rc, not 2"
done

# --- Ctrl-C and SIGTERM: the running file is removed, the status says which signal ---
head -c $((75 * 2352 * 300)) /dev/urandom > "$work/long.bin"
printf 'FILE "long.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/long.cue"
copies() { ls "$work" | grep '^trovast-rip-' || true; }
for pair in "INT 130 flac" "TERM 143 opus" "HUP 129 mp3"; do
  set -- $pair
  out="$work/int-$1"
  "$rip" --image "$work/long.cue" --no-cddb --format "$3" --out "$out" > "$work/int-$1.txt" 2>&1 &
  pid=$!
  for _ in $(seq 400); do grep -q 'Track 01' "$work/int-$1.txt" 2>/dev/null && break; sleep 0.05; done
  kill -s "$1" $pid
  set +e; wait $pid; rc=$?; set -e
  [ $rc -eq "$2" ] || fail "SIG$1 gave exit status $rc, not $2"
  [ -z "$(find "$out" -type f)" ] || fail "SIG$1 left $(find "$out" -type f)"
  grep -q 'interrupted' "$work/int-$1.txt" || fail "SIG$1 not reported"
  [ -z "$(copies)" ] || fail "SIG$1 left the private profile copy $(copies)"
done
# A second signal ends the run at once, but takes the part file and the copy along.
out="$work/int-twice"
"$rip" --image "$work/long.cue" --no-cddb --format mp3 --out "$out" > "$work/int-twice.txt" 2>&1 &
pid=$!
for _ in $(seq 400); do grep -q 'Track 01' "$work/int-twice.txt" 2>/dev/null && break; sleep 0.05; done
kill -s INT $pid; kill -s INT $pid
set +e; wait $pid; rc=$?; set -e
[ $rc -eq 130 ] || fail "two SIGINT gave exit status $rc"
[ -z "$(find "$out" -type f)" ] || fail "two SIGINT left $(find "$out" -type f)"
[ -z "$(copies)" ] || fail "two SIGINT left the private profile copy"
# Output into a pipe whose reader has gone: the run is not killed, ends with
# status 1 and leaves no part file or copy.
set +e
( "$rip" --image "$work/disc.cue" --no-cddb --format wav --out "$work/pipe" --template "$templ" \
    2> "$work/pipe-err.txt"; echo $? > "$work/pipe-rc" ) | true
set -e
[ "$(cat "$work/pipe-rc")" = 1 ] || fail "a closed pipe gave exit status $(cat "$work/pipe-rc")"
[ -z "$(find "$work/pipe" -name '.trovast-part-*')" ] || fail "a closed pipe left a part file"
[ -z "$(copies)" ] || fail "a closed pipe left the private profile copy"
# A hard kill cannot clean up, but no file under its own name claims to be whole.
out="$work/int-KILL"
"$rip" --image "$work/long.cue" --no-cddb --format mp3 --out "$out" > "$work/int-KILL.txt" 2>&1 &
pid=$!
for _ in $(seq 400); do grep -q 'Track 01' "$work/int-KILL.txt" 2>/dev/null && break; sleep 0.05; done
kill -s KILL $pid
set +e; wait $pid; set -e
[ -z "$(find "$out" -type f ! -name '.trovast-part-*')" ] || fail "a killed run left $(find "$out" -type f)"
rm -rf "$work"/trovast-rip-*  # what the hard kill could not remove

# Starts the CDDB stand-in anew with one entry: start_server ID XMCD
start_server() {
  printf '{"lifetime": 60, "max_requests": 10, "entries": [{"category": "misc", "discid": "%s", "dtitle": "x", "xmcd": "%s"}]}' \
    "$1" "$2" > "$work/server.json"
  start_stand_in cddb_server.py "$work/server.json" "$work/log"
  printf '[Options\\Cddb]\r\nHost=127.0.0.1:%s\r\nEmail=user@example.org\r\n[Options\\MusicBrainz]\r\nCdInfoOrder=3\r\n' "$port" > "$profile"
}

# --- three tracks whose titles compile to one name: three files, each its own audio ---
"$py" - "$work/same.bin" <<'EOF'
import math, random, struct, sys
random.seed(11)
out = bytearray()
for seconds, freq in ((2, 500.0), (3, 700.0), (2, 900.0)):
    for n in range(seconds * 44100):
        v = int(7000 * math.sin(2 * math.pi * freq * n / 44100)) + random.randint(1, 300)
        out += struct.pack('<hh', v, v)
open(sys.argv[1], 'wb').write(out)
EOF
printf 'FILE "same.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n' \
  > "$work/same.cue"
same=$("$rip" toc --image "$work/same.cue" --no-cddb | sed -n 's/^CDDB disc id: //p')
start_server "$same" "DISCID=$same\\nDTITLE=Someone / Demos\\nDYEAR=2001\\nDGENRE=Misc\\nTTITLE0=Untitled\\nTTITLE1=Untitled\\nTTITLE2=untitled"
for extra in "" "--overwrite"; do
  "$rip" --image "$work/same.cue" --cddb --format wav --out "$work/same" $extra -v \
    > "$work/same.txt" 2> "$work/same-err.txt" || fail "same-name rip $extra exit $?"
  grep -q '3 of 3 tracks written$' "$work/same.txt" || fail "same-name summary $extra: $(tail -1 "$work/same.txt")"
  grep -q "taken by an earlier row of this run, using 'Untitled (02)'" "$work/same-err.txt" || fail "rename not traced"
  names=("Untitled" "Untitled (02)" "untitled (03)")
  starts=(0 150 375)
  lengths=(150 225 150)
  for i in 0 1 2; do
    f="$work/same/${names[$i]}.wav"
    [ -f "$f" ] || fail "missing $f ($(ls "$work/same"))"
    cmp <(sox "$f" -t raw -) \
        <(tail -c +$((starts[$i] * 2352 + 1)) "$work/same.bin" | head -c $((lengths[$i] * 2352))) \
      || fail "WAV data of ${names[$i]} differs from the image"
  done
  rm -rf "$work/same"
done

# --- tracks titled ".." and ".": default names, the disc is ripped, the stored titles stay ---
printf 'FILE "same.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n' \
  > "$work/dots.cue"
dots=$("$rip" toc --image "$work/dots.cue" --no-cddb | sed -n 's/^CDDB disc id: //p')
start_server "$dots" "DISCID=$dots\\nDTITLE=Dots / Points\\nDYEAR=2001\\nDGENRE=Misc\\nTTITLE0=..\\nTTITLE1=."
"$rip" --image "$work/dots.cue" --cddb --format wav --out "$work/dots" > "$work/dots.txt" 2> "$work/dots-err.txt" \
  || fail "dots rip exit $?"
[ "$(ls -A "$work/dots")" = "$(printf 'Trovast01.wav\nTrovast02.wav')" ] || fail "dot titles: $(ls -A "$work/dots")"
"$rip" --image "$work/dots.cue" --no-cddb --format wav --out "$work/dots2" > /dev/null 2>&1 \
  || fail "the stored entry made a later rip fail"
"$rip" toc --image "$work/dots.cue" --no-cddb > "$work/dots-toc.txt" 2>&1 || fail "dots toc"
grep -q '^02 .*  \.$' "$work/dots-toc.txt" || fail "the stored title changed: $(cat "$work/dots-toc.txt")"
echo "trovast-rip end to end: ok"
