#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts it with the tool folder
# as its working directory.
#   scripts/run.sh [--demo] [TOOL_FOLDER]
# TOOL_FOLDER defaults to ~/Quillet. --demo also places a synthetic room's
# impulse responses there (never over files that exist) so the filter tabs
# can be tried without a microphone.
# On a machine already set up every step is a check that finds nothing to do,
# so the steps that cost time run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=()
tool_folder="$HOME/Quillet"
for arg in "$@"; do
  case "$arg" in
    --demo) demo=(--demo) ;;
    -h | --help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "unknown option: $arg (scripts/run.sh [--demo] [TOOL_FOLDER])" >&2; exit 2 ;;
    *) tool_folder=$arg ;;
  esac
done

# Without a display, a virtual one starts first and comes up while the rest
# runs. Xvfb picks the first free display number itself and writes it to the
# given descriptor once it accepts connections: no guessed number, no fixed wait.
xvfb=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  ready=$(mktemp -d "${TMPDIR:-/tmp}/quillet-xvfb.XXXXXX")
  mkfifo -m 600 "$ready/display"
  # Quillet draws without OpenGL, and GLX is half of Xvfb's start.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -extension GLX 3>"$ready/display" >/dev/null 2>&1 &
  xvfb=$!
  exec 4<"$ready/display"
  rm -rf "$ready"
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
fi

scripts/install-deps.sh

build_dir=${QUILLET_BUILD_DIR:-build}
mkdir -p "$tool_folder"
tool_folder=$(cd "$tool_folder" && pwd)
build() {
  # A configured build folder only needs a build of what runs here: the build
  # re-runs the configure step itself when a CMakeLists.txt changed, and a
  # forced configure cost ten times a build with nothing to do.
  # Ninja itself, where it is the generator, saves starting cmake as well.
  local targets=(quillet rec_imp quillet-synthroom)
  if [ -f "$build_dir/build.ninja" ] && command -v ninja >/dev/null; then
    ninja -C "$build_dir" -j "${QUILLET_JOBS:-$(nproc)}" "${targets[@]}" >/dev/null
  elif [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake --build "$build_dir" --parallel "${QUILLET_JOBS:-$(nproc)}" --target "${targets[@]}"
  else
    scripts/build.sh
  fi
}
assemble() {
  scripts/make-tool-folder.sh "${demo[@]}" --build-dir "$(cd "$build_dir" && pwd)" "$tool_folder"
}
# The tool folder links the recorder and runs the synthetic room from the
# build folder, so it waits for a first build; later builds leave both in place.
if [ -x "$build_dir/recorder/rec_imp" ] && { [ ${#demo[@]} -eq 0 ] || [ -x "$build_dir/recorder/synthroom/quillet-synthroom" ]; }; then
  build &
  building=$!
  assembled=0
  assemble || assembled=$?
  built=0
  wait "$building" || built=$?
  [ "$built" -eq 0 ] || { echo "The build failed." >&2; exit "$built"; }
  [ "$assembled" -eq 0 ] || exit "$assembled"
else
  build
  assemble
fi
build_dir=$(cd "$build_dir" && pwd)

cd "$tool_folder"
if [ -n "$xvfb" ]; then
  number=""
  read -r -t 20 number <&4 || true
  exec 4<&-
  if [ -z "$number" ]; then
    echo "Could not start a virtual display: Xvfb did not answer within 20 s." >&2
    exit 1
  fi
  export DISPLAY=":$number"
  echo "No display found: Quillet runs on the virtual display $DISPLAY."
  # Not exec: the virtual display is stopped when Quillet ends.
  "$build_dir/quillet"
  exit
fi
exec "$build_dir/quillet"
