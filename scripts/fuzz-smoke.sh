#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (libFuzzer, ASan, UBSan) in build/fuzz and runs each for a
# while, starting from its seed corpus in fuzz/corpus/<target>/. Any crash, sanitizer report,
# failed check, leak or slow input fails the run; its input is left in build/fuzz/artifacts/.
#
#   scripts/fuzz-smoke.sh [SECONDS] [TARGET...]    (default 60 s each, every target)
#
# The corpus each run grows stays in build/fuzz/corpus/<target>/ and is reused next time; the
# committed seeds are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=$root/build/fuzz

if ! command -v clang++-14 >/dev/null ||
  ! compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null; then
  bash "$root/scripts/deps.sh" --test
fi

# The whole tree gets coverage instrumentation and the sanitizers, so that the core's own code
# guides the fuzzer and is checked too; only the fuzz targets link libFuzzer's main.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$flags" \
  -DTESMIRA_FUZZ=ON -DTESMIRA_UI=OFF -DTESMIRA_TESTS=OFF -DTESMIRA_BENCH=OFF >/dev/null

mapfile -t available < <(grep -v '^$' "$build/fuzz/targets.txt")
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${available[@]}")
# Build them all, so that one target that does not build still lets the others run.
ninja -C "$build" -j2 -k 0 "${targets[@]}" || true

# Leaks count as findings; UBSan stops at its first report (-fno-sanitize-recover).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=$build/summary.txt
: >"$summary"
for t in "${targets[@]}"; do
  seeds=$root/fuzz/corpus/$t
  work=$build/corpus/$t
  artifacts=$build/artifacts/$t
  log=$build/logs/$t.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  extra=()
  case $t in
    fuzz_parse) extra+=(-max_len=12000) ;;  # room for digit strings beyond the Extended range
    fuzz_format) extra+=(-max_len=10) ;;  # the double; then the separator, an Extended's exponent
    fuzz_panel) extra+=(-max_len=65536) ;;
    fuzz_unit) extra+=(-max_len=21) ;;  # the instruction and rounding, then two Extended values
  esac
  echo "== $t: ${seconds}s"
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "$t: not built" | tee -a "$summary"
    failed+=("$t")
    continue
  fi
  status=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" "$work" "$seeds" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  corpus=$(find "$work" -type f | wc -l)
  line="$t: ${runs:-?} executions, ${cov:-no coverage line}, corpus $corpus inputs, exit $status"
  echo "$line" | tee -a "$summary"
  if [ $status -ne 0 ]; then
    failed+=("$t")
    # The report: the check or sanitizer message and where, without the whole log.
    grep -E -A12 'ERROR: |check failed|runtime error|Live Heap|SUMMARY' "$log" | head -60 || tail -40 "$log"
    ls -1 "$artifacts"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "no findings"
