#!/usr/bin/env bash
# Configures (once) and builds the whole tree into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PLEXORA_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PLEXORA_BUILD_TYPE:-Debug}"
fi
cmake --build "$build" -j "$(nproc)"
