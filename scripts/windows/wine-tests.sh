#!/usr/bin/env bash
# Runs the Windows test programs of a Windows build (scripts/windows/build-quillet.sh)
# under wine: the core, engine, tools, measurement, analysis and recorder
# tests, and the widget tests on Qt's offscreen platform. Tests that cannot run
# under wine are left out by scripts/windows/wine-test-skips.txt, one line and
# one reason each, and counted apart, as are the tests that skip themselves.
#   scripts/windows/wine-tests.sh WINDOWS_BUILD_DIR [PROGRAM...]
# Each program's output goes to WINDOWS_BUILD_DIR/wine-tests/PROGRAM.txt; the
# end of a failing one is shown. WINEPREFIX must name a prefix made already.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=$(realpath "$1")
shift
tests=$build/tests
logs=$build/wine-tests
skips_file=$repo/scripts/windows/wine-test-skips.txt
mkdir -p "$logs"
: "${WINEPREFIX:?WINEPREFIX must name a wine prefix}"
export WINEDEBUG=-all

# The programs know their sources and helpers by Linux paths, which Windows
# reads as paths on the current drive: their temporary folders, where most of
# them work, are therefore kept on drive Z, wine's view of the Linux root.
temp=$logs/temp
rm -rf "$temp"
mkdir -p "$temp"
temp_windows=$(winepath -w "$temp" 2>/dev/null)

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  mapfile -t programs < <(cd "$tests" && ls -1 -- *_tests.exe *_test.exe 2>/dev/null | sed 's/\.exe$//' | LC_ALL=C sort)
fi
[ ${#programs[@]} -gt 0 ] || { echo "wine tests: no test programs in $tests" >&2; exit 1; }

# The left-out tests of PROGRAM as one negative GoogleTest filter, their
# number and reasons printed as "left out" lines.
filter_of() { # PROGRAM
  awk -v program="$1" '!/^#/ && NF >= 2 && $1 == program { printf "%s%s", sep, $2; sep = ":" }' "$skips_file"
}
# The fonts the offscreen platform draws with: under Windows it reads only
# QT_QPA_FONTDIR, which like every QT_ variable wine does not pass on, so cmd.exe sets it.
fonts=$(winepath -w /usr/share/fonts/truetype/dejavu 2>/dev/null)

run_program() { # PROGRAM LOG (the arguments of the loop below)
  (cd "$tests" && timeout 900 wine cmd.exe /c "set TEMP=$temp_windows&& set TMP=$temp_windows&& set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=$fonts&& set CI=${CI:-}&& .\\$1.exe ${arguments[*]}") \
    >"$2" 2>&1 </dev/null
}

total_passed=0 total_failed=0 total_skipped=0 total_left_out=0 failed_programs=() crashes=()
for program in "${programs[@]}"; do
  log=$logs/$program.txt
  filter=$(filter_of "$program")
  if [ "$filter" = "*" ]; then
    reason=$(awk -v program="$program" '$1 == program && $2 == "*" { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' "$skips_file")
    echo "wine tests: $program left out as a whole: $reason"
    total_left_out=$((total_left_out + 1))
    continue
  fi
  arguments=(--gtest_brief=0)
  [ -z "$filter" ] || arguments+=("--gtest_filter=-$filter")
  start=$SECONDS
  code=0
  run_program "$program" "$log" || code=$?
  log_text=$(tr -d '\r' <"$log")
  # A program that wine ends with an unhandled exception (not a failed
  # assertion) runs once more, and the crash is named in the log and the
  # total: screens_results_tab_tests crashed so in one run of four in its
  # computation thread, a fault not found yet. A second crash fails.
  if grep -q '^Unhandled exception' <<<"$log_text"; then
    crashes+=("$program: $(grep -m1 '^Unhandled exception' <<<"$log_text")")
    echo "wine tests: $program CRASHED under wine ($(grep -m1 '^Unhandled exception' <<<"$log_text")); its log is kept as $log.crash and it runs once more" >&2
    cp "$log" "$log.crash"
    code=0
    run_program "$program" "$log" || code=$?
    log_text=$(tr -d '\r' <"$log")
  fi
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' <<<"$log_text" | tail -n 1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:$/\1/p' <<<"$log_text" | tail -n 1)
  failed=$(sed -n 's/^ *\([0-9]*\) FAILED TESTS\?$/\1/p' <<<"$log_text" | tail -n 1)
  left_out=0
  [ -z "$filter" ] || left_out=$(awk -F: '{ print NF }' <<<"$filter")
  passed=${passed:-0} skipped=${skipped:-0} failed=${failed:-0}
  total_passed=$((total_passed + passed)) total_skipped=$((total_skipped + skipped))
  total_failed=$((total_failed + failed)) total_left_out=$((total_left_out + left_out))
  printf 'wine tests: %-40s %4d passed, %2d skipped themselves, %2d left out, %2d failed  (%d s)\n' \
    "$program" "$passed" "$skipped" "$left_out" "$failed" $((SECONDS - start))
  # The reason a test gave for skipping itself, one line each.
  grep -a -B1 '^\[  SKIPPED \] [A-Za-z]' <<<"$log_text" | grep -av '^\[  SKIPPED \]\|^--$\|^\[       OK \]' |
    sed 's/^/    skipped: /' | sort -u || true
  if [ "$code" != 0 ] || [ "$failed" != 0 ] || ! grep -q '^\[  PASSED  \]' <<<"$log_text"; then
    failed_programs+=("$program")
    echo "wine tests: $program FAILED (exit code $code); the end of $log:" >&2
    tail -n 40 <<<"$log_text" >&2
  fi
done
# Whole programs that the Windows build does not make at all.
while read -r program; do
  [ -e "$tests/$program.exe" ] && continue
  total_left_out=$((total_left_out + 1))
done < <(awk '!/^#/ && $2 == "*" { print $1 }' "$skips_file")
awk '!/^#/ && NF >= 2 { $2 = $2; print "    left out: " $0 }' "$skips_file"
echo "wine tests: $total_passed passed, $total_skipped skipped themselves, $total_left_out left out (above: each program left out whole counts one), $total_failed failed"
[ ${#crashes[@]} -eq 0 ] || printf 'wine tests: crashed once and ran again: %s\n' "${crashes[@]}"
[ ${#failed_programs[@]} -eq 0 ]
