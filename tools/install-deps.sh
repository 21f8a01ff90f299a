#!/usr/bin/env bash
# Installs the Debian 12 packages that building Trovast and running its tests
# need. Idempotent: quiet and quick when everything is there already.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev nlohmann-json3-dev unixodbc-dev libsqliteodbc
  libmp3lame-dev libvorbis-dev libogg-dev libflac-dev libopusenc-dev libebur128-dev
  # outside tools the tests check formats with
  sox ffmpeg flac opus-tools vorbis-tools id3v2 lame python3 python3-mutagen libxml2-utils libdiscid-dev libcdio-utils
  cdparanoia icedax cd-discid
  xvfb xdg-utils
  # checkers of the desktop entry, the AppStream description and the manual pages
  desktop-file-utils appstream man-db groff-base
  # the package build (cpack: dpkg-shlibdeps looks at the files with file)
  dpkg-dev file
  # the desktop's own reader of mimeapps.list (default CD player tests)
  libglib2.0-bin
  # a sound server with a null sink for the playback test
  pulseaudio pulseaudio-utils
  # peer tools of the benchmarks
  bchunk bc
  # the fuzz preset (tools/fuzz.sh): clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
