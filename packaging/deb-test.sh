#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with apt-get,
# runs the installed programs, checks the desktop files where they landed,
# then purges it and shows that nothing it installed is left. Needs root (as
# on CI); says why and exits 77 otherwise.
#
#   packaging/deb-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: deb-test.sh BUILD_DIR}" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive

(cd "$build" && rm -f trovast_*.deb && cpack -G DEB > "$work/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$build"/trovast_*_amd64.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
# Read whole before grep looks at it: grep -q stops at the first match, and
# under pipefail the writer's broken pipe would count as a failure.
info=$(dpkg-deb -I "$deb")
grep -q '^ Depends: .*libqt6widgets6' <<< "$info" || fail "no library dependencies in $(basename "$deb")"

apt-get install -y -qq "$deb" > "$work/install.log" 2>&1 || fail "apt-get install: $(tail -5 "$work/install.log")"
dpkg -L trovast > "$work/files"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
/usr/bin/trovast-rip --version > "$work/version" 2>&1 || fail "trovast-rip --version: $(cat "$work/version")"
grep -q "1\." "$work/version" || fail "trovast-rip --version says: $(cat "$work/version")"
printf 'AUDIO 00:03:00\nAUDIO 00:02:00\n' > "$work/disc.txt"
/usr/bin/trovast-rip rip --image "$work/disc.txt" --out "$work/out" --no-cddb --quiet > "$work/rip.log" 2>&1 ||
  fail "installed trovast-rip: $(tail -3 "$work/rip.log")"
[ "$(find "$work/out" -name '*.wav' | wc -l)" -eq 2 ] || fail "installed trovast-rip wrote $(ls -R "$work/out")"
/usr/bin/trovast-rip rip --image "$work/disc.txt" --out "$work/mp3" --format mp3 --no-cddb --quiet > "$work/mp3.log" 2>&1 ||
  fail "installed trovast-rip finds no encoder module: $(tail -3 "$work/mp3.log")"
QT_QPA_PLATFORM=offscreen /usr/bin/Trovast --help > "$work/help" 2>&1 || fail "Trovast --help: $(cat "$work/help")"
grep -q "/startrecordall" "$work/help" || fail "Trovast --help says: $(cat "$work/help")"
desktop-file-validate /usr/share/applications/trovast.desktop || fail "installed desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/org.trovast.Trovast.metainfo.xml > /dev/null || fail "installed AppStream file"
[ "$(man -w trovast-rip)" = /usr/share/man/man1/trovast-rip.1.gz ] || [ "$(man -w trovast-rip)" = /usr/share/man/man1/trovast-rip.1 ] ||
  fail "man does not find trovast-rip: $(man -w trovast-rip 2>&1)"

apt-get purge -y -qq trovast > "$work/purge.log" 2>&1 || fail "apt-get purge: $(tail -5 "$work/purge.log")"
left=0
while read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then echo "left after purge: $f"; left=1; fi
done < "$work/files"
[ -d /usr/lib/trovast ] && { echo "left after purge: /usr/lib/trovast"; left=1; }
[ "$left" -eq 0 ] || fail "files left after purge"
echo "the package installs, runs and purges cleanly: ok"
