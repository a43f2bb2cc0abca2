#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, ASan and UBSan and
# runs them all at once, each for SECONDS (default 60) or, with --runs=N, for
# N inputs. Each starts from its seeds in fuzz/corpus/<name>/ plus what
# earlier runs here found (build-fuzz/corpus/<name>/, outside the
# repository). A crash, a leak or a broken property fails the run, and the
# input that caused it is named: rerun it with build-fuzz/fuzz/fuzz_<name> FILE.
#   scripts/fuzz.sh [SECONDS] [--runs=N]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
runs=""
for arg in "$@"; do
  case "$arg" in
    --runs=*) runs=${arg#--runs=} ;;
    *[!0-9]* | "") echo "usage: scripts/fuzz.sh [SECONDS] [--runs=N]" >&2; exit 2 ;;
    *) seconds=$arg ;;
  esac
done

scripts/install-deps.sh
build_dir=$PWD/build-fuzz
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_RECORDER=OFF -DQUILLET_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target quillet_fuzzers --parallel "${QUILLET_JOBS:-$(nproc)}"

limit=(-max_total_time="$seconds")
[ -n "$runs" ] && limit=(-runs="$runs")
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
declare -A pids
mapfile -t targets <"$build_dir/fuzz-targets.txt"
# Each run logs into a folder of its own, so runs at the same time never share a log.
logs=$build_dir/logs/$(date -u +%Y%m%dT%H%M%S)-$$
mkdir -p "$logs"
for name in "${targets[@]}"; do
  [ -n "$name" ] || continue
  corpus=$build_dir/corpus/$name
  crashes=$build_dir/crashes/$name
  mkdir -p "$corpus" "$crashes"
  # The reader's stdout and stderr chatter is closed; libFuzzer still reports.
  "$build_dir/fuzz/fuzz_$name" "${limit[@]}" -close_fd_mask=3 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$PWD/fuzz/corpus/$name" \
    >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
done

status=0
for name in "${targets[@]}"; do
  [ -n "$name" ] || continue
  log=$logs/$name.log
  if wait "${pids[$name]}"; then
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    printf 'fuzz %-22s %12s inputs, no finding\n' "$name" "${inputs:-?}"
  else
    status=1
    echo "fuzz $name: FINDING" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|property broken|.*runtime error)" "$log" | head -5 >&2 || true
    reproducer=$(sed -n "s/^.*Test unit written to //p" "$log" | tail -1)
    echo "  reproducer: ${reproducer:-none written, see $log}" >&2
    echo "  full log: $log" >&2
  fi
done
exit "$status"
