#!/usr/bin/env bash
# Installs what is missing, checks the layers, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
# An include of a higher layer's header fails the run before anything builds.
bash "$root/tools/check_layers.sh"
bash "$root/scripts/build.sh"
build="${PLEXORA_BUILD_DIR:-$root/build}"
# Every bench is built, not run: one that no longer compiles fails the run.
cmake --build "$build" -j "$(nproc)" --target benches
# So does a library that links a higher layer's library.
bash "$root/tools/check_link_layers.sh" "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
set +e
ctest --output-on-failure -j "$(nproc)" --timeout 300
code=$?
exit $code
