#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts it with the tool folder
# as its working directory.
#   scripts/run.sh [--demo] [TOOL_FOLDER]
# TOOL_FOLDER defaults to ~/Quillet. --demo also places a synthetic room's
# impulse responses there (never over files that exist) so the filter tabs
# can be tried without a microphone.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
tool_folder="$HOME/Quillet"
for arg in "$@"; do
  case "$arg" in
    --demo) demo=1 ;;
    *) tool_folder=$arg ;;
  esac
done
scripts/install-deps.sh
scripts/build.sh
build_dir=$(cd "${QUILLET_BUILD_DIR:-build}" && pwd)
mkdir -p "$tool_folder"
tool_folder=$(cd "$tool_folder" && pwd)
if [ -x scripts/make-tool-folder.sh ]; then
  if [ "$demo" = 1 ]; then
    scripts/make-tool-folder.sh --demo --build-dir "$build_dir" "$tool_folder"
  else
    scripts/make-tool-folder.sh --build-dir "$build_dir" "$tool_folder"
  fi
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Quillet on a virtual display (Xvfb :99)."
  Xvfb :99 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
cd "$tool_folder"
exec "$build_dir/quillet"
