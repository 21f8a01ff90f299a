#!/usr/bin/env bash
# Builds Trovast and runs every test. Usage: tools/test.sh [default|asan]
# Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# ccache keys relative to the tree, so clones in other folders share objects.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

bash tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -- -j2
export QT_QPA_PLATFORM=offscreen
if [ "$preset" = asan ]; then
  # The virtual drive preload library and dlopen'ed modules are fine under ASan.
  export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
fi
ctest --preset "$preset"
