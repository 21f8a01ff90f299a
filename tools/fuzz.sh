#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target in fuzz/ for SECONDS
# seconds each (default 60), one after the other. Prints each target's
# executions and coverage; fails when any target finds something.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
# Findings land in build-fuzz/findings/<target>/; the growing corpus in
# build-fuzz/corpus/<target>/ (seeded from fuzz/<target>/corpus and
# fuzz/<target>/regressions) is kept between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
# ccache keys relative to the tree, so clones in other folders share objects.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

bash tools/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -- -j2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/*/; do
    [ -f "$d/target.cpp" ] && targets+=("$(basename "$d")")
  done
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/trovast-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TROVAST_FUZZ_TMP="$(mktemp -d /dev/shm/trovast-fuzz.XXXXXX)"
  trap 'rm -rf "$scratch" "$TROVAST_FUZZ_TMP"' EXIT
else
  export TROVAST_FUZZ_TMP="$scratch"
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
printf '%-14s %12s %8s %8s %8s  %s\n' target executions exec/s cov ft result > "$scratch/summary"
for t in "${targets[@]}"; do
  bin="build-fuzz/bin/fuzz_$t"
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "fuzz/$t/dict" ] && dict=(-dict="fuzz/$t/dict")
  seeds=()
  for s in "fuzz/$t/corpus" "fuzz/$t/regressions"; do [ -d "$s" ] && seeds+=("$s"); done
  log="build-fuzz/findings/$t.log"
  echo "== fuzz_$t for ${seconds} s"
  set +e
  "$bin" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ $rc -ne 0 ]; then
    result="FINDING (exit $rc, see $log)"
    failed+=("$t")
    grep -E 'ERROR: |property broken|SUMMARY|Test unit written' "$log" | head -8 || true
  fi
  printf '%-14s %12s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result" >> "$scratch/summary"
done

echo
cat "$scratch/summary"
if [ ${#failed[@]} -ne 0 ]; then
  echo "Findings in: ${failed[*]}" >&2
  exit 1
fi
