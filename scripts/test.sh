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
cleanup() {
  [ -f "$XDG_RUNTIME_DIR/pulse/pid" ] && kill "$(cat "$XDG_RUNTIME_DIR/pulse/pid")" 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
[ -x scripts/start-audio-server.sh ] && scripts/start-audio-server.sh

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
