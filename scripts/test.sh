#!/usr/bin/env bash
# Installs what is missing, builds Quillet and runs every test.
#   scripts/test.sh [--sanitize=address,undefined | --sanitize=thread]
# With a sanitizer the build goes into a folder of its own (build-asan-ubsan,
# build-tsan) and any finding fails the run. The address run covers the whole
# suite; the thread run covers the engine, tools and screens test programs,
# each run whole and shuffled, since their threads are the ones that meet.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=""
for arg in "$@"; do
  case "$arg" in
    --sanitize=address,undefined | --sanitize=undefined,address) sanitize=address,undefined ;;
    --sanitize=thread) sanitize=thread ;;
    *) echo "usage: scripts/test.sh [--sanitize=address,undefined | --sanitize=thread]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
case "$sanitize" in
  "") build_dir=${QUILLET_BUILD_DIR:-build}; QUILLET_BUILD_DIR=$build_dir scripts/build.sh ;;
  address,undefined)
    build_dir=build-asan-ubsan
    # Benchmarks measure speed, which a sanitizer build says nothing about.
    QUILLET_BUILD_DIR=$build_dir scripts/build.sh -DQUILLET_SANITIZE=address,undefined -DQUILLET_BUILD_BENCH=OFF
    # The slow unwinder names the frames of plugins the suppressions need to see.
    export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0
    export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ;;
  thread)
    build_dir=build-tsan
    QUILLET_BUILD_DIR=$build_dir scripts/build.sh -DQUILLET_SANITIZE=thread -DQUILLET_BUILD_BENCH=OFF
    # QProcess forks from a process with threads and the child only calls exec,
    # which TSan cannot tell apart. Memory that Qt and glib move, free and wait
    # on inside their own uninstrumented code is synchronised by their own
    # locks, so calls from those libraries are not judged.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1:suppressions=$PWD/scripts/sanitizer/tsan.supp"
    # QProcess's vfork-style start, made a fork that TSan can follow (see the file).
    cc -shared -fPIC -O1 -o "$build_dir/fork-for-clone.so" scripts/sanitizer/fork-for-clone.c -ldl
    tsan_preload=$PWD/$build_dir/fork-for-clone.so
    ;;
esac

# Services the tests need are started here and stopped on the way out.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
# Cleaning up never changes the outcome of the test run.
cleanup() {
  local pid_file="$XDG_RUNTIME_DIR/pulse/pid"
  if [ -f "$pid_file" ]; then
    local pid
    pid=$(cat "$pid_file" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      # The daemon removes its own files on the way out; wait for it first.
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  rm -rf "$XDG_RUNTIME_DIR" 2>/dev/null || true
}
trap cleanup EXIT
if [ -x scripts/start-audio-server.sh ]; then scripts/start-audio-server.sh; fi

# Six 45 s sweeps through the real recorder, one after another on the one
# audio server: minutes of waiting on the sound, whose code paths the
# stand-in recorder's panel tests run under the sanitizers in seconds. The
# plain run keeps them; the sanitizer runs leave them to it.
audio_bound_program=recordsweep_real_positions_tests
audio_bound_tests=RecordPositionsWithRealRecorder

status=0
if [ "$sanitize" = thread ]; then
  # Listed first, so a missing folder stops the run and an empty list fails it:
  # a step that ran no program would pass having checked nothing.
  programs=()
  listing=$(find "$build_dir/tests/engine" "$build_dir/tests/tools" "$build_dir/tests/screens" \
    -type f -name '*_tests' -perm -u+x | sort) || { echo "FAILED: the test programs could not be listed" >&2; exit 1; }
  [ -z "$listing" ] || mapfile -t programs < <(grep -v "/$audio_bound_program\$" <<<"$listing")
  if [ ${#programs[@]} -eq 0 ]; then
    echo "FAILED: no *_tests program in $build_dir/tests/{engine,tools,screens} to run under ThreadSanitizer" >&2
    status=1
  fi
  for program in "${programs[@]}"; do
    echo "== $program"
    LD_PRELOAD=$tsan_preload "$program" --gtest_shuffle || { echo "FAILED under ThreadSanitizer: $program" >&2; status=1; }
  done
  echo "ThreadSanitizer: ${#programs[@]} test programs run"
else
  exclude=()
  [ -z "$sanitize" ] || exclude=(-E "^$audio_bound_tests\\.")
  (cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "${exclude[@]}") || status=$?
fi
cleanup
trap - EXIT
exit "$status"
