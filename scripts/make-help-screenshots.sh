#!/usr/bin/env bash
# Builds Quillet and saves fresh pictures of its window and tabs into
# src/resources/help/HelpImages, where the help pages take them from. Run it
# again whenever the window or a tab changes; the next build packages the new
# pictures.
#   scripts/make-help-screenshots.sh [HELP_WINDOW_PICTURE]
# With an argument it also saves the help window itself (and the About window
# next to it) for a look at the help's layout.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
images="$source_dir/src/resources/help/HelpImages"
build_dir=${QUILLET_BUILD_DIR:-build}

scripts/build.sh >/dev/null
cmake --build "$build_dir" --target help_screenshots --parallel "${QUILLET_JOBS:-4}" >/dev/null
program=$(cd "$build_dir" && pwd)/tests/help/help_screenshots

# A fresh tool folder, which is also the working directory: Quillet starts as
# on a first start and finds the demo recordings when the project can make
# them, so the filter tabs show enabled.
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tools"
if [ -x scripts/make-tool-folder.sh ]; then
  scripts/make-tool-folder.sh --demo "$work/tools" >/dev/null 2>&1 ||
    echo "make-tool-folder.sh failed; the pictures show a tool folder without recordings" >&2
fi

# A private sound server, so the level check and a recording can be shown as
# they run; without one those pictures stay as they are.
scripts/start-audio-server.sh || true
# One microphone hears both speakers, as in a room: a mono mix of the sink's
# monitor, which the "pulse" device records from. Without it the right
# speaker's runs, on the monitor's second channel, would hear nothing on
# input channel 1.
if pactl info >/dev/null 2>&1 &&
  pactl load-module module-remap-source source_name=helpmic master=nullsink.monitor channels=1 channel_map=mono \
    remix=yes source_properties=device.description=Microphone >/dev/null 2>&1; then
  export PULSE_SOURCE=helpmic
fi
stop_audio() {
  [ -f "$XDG_RUNTIME_DIR/pulse/pid" ] || return 0
  kill "$(cat "$XDG_RUNTIME_DIR/pulse/pid")" 2>/dev/null || true
  # The daemon removes its own files as it goes; the folder goes after it.
  sleep 1
}
trap 'stop_audio; rm -rf "$work" || true' EXIT

help_picture=()
[ $# -gt 0 ] && help_picture=("$(realpath -m "$1")")

# Offscreen rendering needs no display; Xvfb is used only when asked for.
if [ "${QUILLET_SCREENSHOTS_XVFB:-0}" = 1 ]; then
  Xvfb :98 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; stop_audio; rm -rf "$work" || true' EXIT
  sleep 1
  export DISPLAY=:98 QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi

mkdir -p "$images"
# The offscreen platform's note about size hints is of no interest here.
(cd "$work/tools" && "$program" "$images" "${help_picture[@]}") >/dev/null 2> >(grep -v propagateSizeHints >&2)
ls -l "$images"
