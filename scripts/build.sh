#!/usr/bin/env bash
# Configures and builds Quillet in build/ (or $QUILLET_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILLET_BUILD_DIR:-build}
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" --parallel "${QUILLET_JOBS:-$(nproc)}"
