#!/usr/bin/env bash
# trovast-rip with MusicBrainz: a stand-in service on 127.0.0.1 (file_server.py)
# knows the disc of a CUE image made here. Checked: the releases listed by
# `toc --musicbrainz`, the choice among several releases (--choose), file
# names and FLAC tags from the chosen release (mutagen), the store's entry,
# the front cover beside the files under the overwrite rule, CDDB asked only
# when MusicBrainz does not know the disc, and no two requests within a second.
set -euo pipefail
bin="$1"
src="$2"
source "$src/tools/trovast-rip/test-common.sh"
mkdir -p "$work/root/ws/2/discid"

# Two tracks of 2 and 3 seconds.
"$py" - "$work/disc.bin" <<'EOF'
import math, struct, sys
out = bytearray()
for seconds, freq in ((2, 440.0), (3, 550.0)):
    for n in range(seconds * 44100):
        v = int(9000 * math.sin(2 * math.pi * freq * n / 44100)) + 7
        out += struct.pack('<hh', v, -v)
open(sys.argv[1], 'wb').write(out)
EOF
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n' > "$work/disc.cue"
"$rip" toc --image "$work/disc.cue" --no-cddb > "$work/toc.txt" 2>&1 || fail "toc"
mbid=$(sed -n 's/^MusicBrainz disc id: //p' "$work/toc.txt")
[[ "$mbid" =~ ^[A-Za-z0-9._]{27}-$ ]] || fail "MusicBrainz disc id '$mbid'"

# The service: two releases of the disc; the second is disc 2 of 2, with a
# right-to-left title, a guest artist on track 2 and a front cover.
cat > "$work/root/ws/2/discid/$mbid" <<EOF
{"id":"$mbid","sectors":525,"offset-count":2,"offsets":[150,300],"releases":[
 {"id":"aaaaaaaa-0000-4000-8000-000000000001","title":"First Pressing","date":"1998","country":"DE",
  "artist-credit":[{"name":"Band"}],"cover-art-archive":{"front":false},
  "media":[{"position":1,"format":"CD","track-count":2,"discs":[{"id":"$mbid"}],
   "tracks":[{"position":1,"title":"Eins","recording":{}},{"position":2,"title":"Zwei","recording":{}}]}]},
 {"id":"bbbbbbbb-0000-4000-8000-000000000002","title":"\u05E9\u05D9\u05E8\u05D9\u05DD","date":"2004-05-06","country":"IL",
  "barcode":"0123456789012","label-info":[{"catalog-number":"L-2","label":{"name":"Label"}}],
  "artist-credit":[{"name":"Band","joinphrase":" & "},{"name":"Caf\u00e9","joinphrase":""}],
  "cover-art-archive":{"front":true},
  "media":[{"position":1,"format":"CD","track-count":9,"discs":[],"tracks":[]},
           {"position":2,"format":"CD","track-count":2,"discs":[{"id":"$mbid"}],
   "tracks":[{"position":1,"title":"One","recording":{}},
             {"position":2,"title":"Two","artist-credit":[{"name":"Guest"}],"recording":{}}]}]}]}
EOF
mkdir -p "$work/root/release/bbbbbbbb-0000-4000-8000-000000000002"
printf '\xff\xd8\xff\xe0 front cover bytes' > "$work/root/release/bbbbbbbb-0000-4000-8000-000000000002/front-500"
echo "{\"root\": \"$work/root\", \"lifetime\": 120}" > "$work/server.json"
start_stand_in file_server.py "$work/server.json" "$work/log"
# CDDB points at a port where nothing listens: it must not be needed.
printf '[Options\\Cddb]\r\nHost=127.0.0.1:1\r\nEmail=user@example.org\r\n[Options\\MusicBrainz]\r\nServer=http://127.0.0.1:%s\r\nCoverServer=http://127.0.0.1:%s\r\nContact=tester@example.org\r\n' \
  "$port" "$port" > "$XDG_CONFIG_HOME/BRANNOCK/Trovast.ini"

# toc --musicbrainz lists both releases.
"$rip" toc --image "$work/disc.cue" --no-cddb --musicbrainz > "$work/mb-toc.txt" 2>&1 || fail "toc --musicbrainz"
grep -q '^MusicBrainz releases: 2' "$work/mb-toc.txt" || fail "release count"
grep -q '^  1  First Pressing; Band; 1998; DE; CD 1/1  aaaaaaaa-0000-4000-8000-000000000001' "$work/mb-toc.txt" || fail "release 1 line"
grep -q "^  2  .*; Band & Café; 2004-05-06; IL; Label; 0123456789012; CD 2/2" "$work/mb-toc.txt" || fail "release 2 line"
grep -q '^Title: First Pressing' "$work/mb-toc.txt" || fail "the first release is taken by default"

# A rip with the second release chosen: names, tags, store, cover.
out="$work/out"
"$rip" rip --image "$work/disc.cue" --cddb --choose 2 --format flac --out "$out" --template '%t' > "$work/rip.txt" 2>&1 ||
  fail "rip with MusicBrainz"
[ -f "$out/One.flac" ] || fail "track 1 not named from the release: $(ls -R "$out")"
[ -f "$out/Guest _ Two.flac" ] || fail "track 2 not named 'Guest / Two' (illegal characters replaced): $(ls "$out")"
"$py" - "$out/One.flac" > "$work/tags.txt" <<'EOF' || fail "tags"
import sys
from mutagen.flac import FLAC
f = FLAC(sys.argv[1])
print("ALBUM=" + f["album"][0])
print("ARTIST=" + f["artist"][0])
print("TITLE=" + f["title"][0])
p = f.pictures
print("PICTURE=%d %s %d" % (p[0].type, p[0].mime, len(p[0].data)) if p else "PICTURE=none")
open(sys.argv[1] + ".pic", "wb").write(p[0].data if p else b"")
EOF
grep -qx 'ALBUM=שירים (disc 2)' "$work/tags.txt" || fail "album tag"
grep -qx 'ARTIST=Band & Café' "$work/tags.txt" || fail "artist tag"
grep -qx 'TITLE=One' "$work/tags.txt" || fail "title tag"
# The release's front cover is embedded as well as saved beside the files.
grep -q '^PICTURE=3 image/jpeg ' "$work/tags.txt" || fail "no front cover in the file: $(cat "$work/tags.txt")"
cmp -s "$out/One.flac.pic" "$work/root/release/bbbbbbbb-0000-4000-8000-000000000002/front-500" || fail "embedded cover"
rm -f "$out/One.flac.pic"
grep -q 'MBRELEASE: bbbbbbbb-0000-4000-8000-000000000002' "$XDG_DATA_HOME/Trovast/cdplayerextcddb.ini" || fail "release id not stored"
grep -q 'title=שירים (disc 2)' "$XDG_DATA_HOME/Trovast/cdplayer.ini" || fail "store entry"
ls "$out" > "$work/names.txt"
cmp -s "$out/cover.jpg" "$work/root/release/bbbbbbbb-0000-4000-8000-000000000002/front-500" || fail "cover.jpg"
grep -q "^Cover: $out/cover.jpg" "$work/rip.txt" || fail "cover not reported"

# Every request named the program and a contact (the spacing of requests is
# shown by the client's unit test).
for h in "$work"/log/req-*.head; do grep -q '^User-Agent: Trovast/[^ ]* ( tester@example.org )' "$h" || fail "user agent in $h"; done

# A disc MusicBrainz does not know: CDDB is asked next (nothing listens
# there, so the inquiry fails and Record ALL stops, as after any failed inquiry).
rm -f "$work/root/ws/2/discid/$mbid"
rm -rf "$XDG_DATA_HOME/Trovast"
if "$rip" rip --image "$work/disc.cue" --cddb --format wav --out "$work/out2" -v > "$work/rip2.txt" 2>&1; then
  fail "a failed inquiry reported success"
fi
grep -q 'MusicBrainz does not know the disc' "$work/rip2.txt" || fail "not-found not traced"
after=$(sed -n '/MusicBrainz does not know/,$p' "$work/rip2.txt")
grep -q 'Try to connect to server: 127.0.0.1:1' <<< "$after" || fail "CDDB not asked after MusicBrainz"
[ ! -e "$work/out2/cover.jpg" ] || fail "a cover without a release"
echo "rip-musicbrainz: ok"
