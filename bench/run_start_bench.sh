#!/usr/bin/env bash
# How long scripts/run.sh takes to show Quillet's window on a set-up machine,
# against Quillet started by itself in the same tool folder (goal: at most 2
# times). Runs interleaved pairs (Quillet alone, run.sh, ...) and prints the
# median and the spread of the pairs' ratios, with a display and without one
# (where run.sh starts its own virtual display).
#   bench/run_start_bench.sh [PAIRS]   (default 10; needs Xvfb and xwininfo)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-10}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
scripts/run.sh --help >/dev/null
build_dir=$(cd "${QUILLET_BUILD_DIR:-build}" && pwd)
[ -x "$build_dir/quillet" ] || { echo "Build Quillet first (scripts/build.sh)." >&2; exit 1; }
scripts/make-tool-folder.sh --build-dir "$build_dir" "$work/tools" >/dev/null

ready=$work/display
mkfifo "$ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$ready" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r -t 20 number <"$ready"
display=":$number"

# Seconds from the start of `command...` until a window titled "Quillet" is
# up; with display "auto" the command makes its own and names it on its output.
window_after() {
  local where=$1 out=$work/out started pid shown=""
  shift
  : >"$out"
  started=$EPOCHREALTIME
  if [ "$where" = auto ]; then
    (unset DISPLAY; exec "$@") >"$out" 2>&1 &
  else
    (export DISPLAY=$where; exec "$@") >"$out" 2>&1 &
  fi
  pid=$!
  for _ in $(seq 1 3000); do
    local d=$where
    [ "$where" = auto ] && d=$(sed -n 's/.*virtual display \(:[0-9]*\)\..*/\1/p' "$out")
    if [ -n "$d" ] && xwininfo -display "$d" -root -tree 2>/dev/null | grep -q '"Quillet"'; then
      shown=$EPOCHREALTIME
      break
    fi
    sleep 0.005
  done
  pkill -P "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || { echo "no window appeared: $*" >&2; cat "$out" >&2; exit 1; }
  echo "$started $shown" | awk '{ printf "%.4f\n", $2 - $1 }'
}

alone() { (cd "$work/tools" && window_after "$1" "$build_dir/quillet"); }
results=$work/results
: >"$results"
for _ in $(seq 1 "$pairs"); do
  a=$(alone "$display")
  b=$(window_after "$display" scripts/run.sh "$work/tools")
  c=$(alone "$display")
  d=$(window_after auto scripts/run.sh "$work/tools")
  echo "$a $b $c $d" >>"$results"
done
summary() {
  sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                       printf "median %.2f (spread %.2f to %.2f)", m, v[1], v[NR] }'
}
echo "Quillet alone:          $(awk '{ print $1; print $3 }' "$results" | summary) s"
echo "run.sh with a display:  $(awk '{ print $2 / $1 }' "$results" | summary) x Quillet alone"
echo "run.sh without display: $(awk '{ print $4 / $3 }' "$results" | summary) x Quillet alone"
