# The start every trovast-rip shell test shares; sourced with $bin (the build's
# bin folder) and $src (the source tree) set. A private home, data and config
# folder under a temporary folder that goes at exit with any stand-in server.
py=/usr/bin/python3
rip="$bin/trovast-rip"
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
unset TROVAST_VIRTUAL_DRIVES
mkdir -p "$HOME" "$XDG_CONFIG_HOME/BRANNOCK"
fail() { echo "FAIL: $*"; for f in "$work"/*.txt; do echo "--- $f"; cat "$f"; done; exit 1; }

# Starts a stand-in of cdinfo/tests (SCRIPT CONFIG LOGDIR), stopping the one
# before; sets $port.
start_stand_in() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  mkdir -p "$3"
  rm -f "$work/port"
  "$py" "$src/cdinfo/tests/$1" "$2" "$3" > "$work/port" &
  server_pid=$!
  for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/^PORT //p' "$work/port")
  [ -n "$port" ] || fail "the stand-in $1 did not start"
}
