#!/usr/bin/env bash
# Installs what is missing, builds Quillet and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build_dir=${QUILLET_BUILD_DIR:-build}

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

status=0
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900) || status=$?
cleanup
trap - EXIT
exit "$status"
