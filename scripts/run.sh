#!/usr/bin/env bash
# Installs what is missing, builds the application alone (optimised, with
# debug info, in build-run/, apart from the Debug test build in build/),
# installs it under ~/.local, registers the installed desktop entry, the
# document types and the icon for this user, and starts the installed
# program with the given document paths. A second run with nothing changed
# builds and copies nothing and starts at once.
#   PLEXORA_RUN_BUILD_DIR  the build folder (default <clone>/build-run)
#   PLEXORA_PREFIX         the install prefix (default ~/.local)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PLEXORA_RUN_BUILD_DIR:-$root/build-run}"
prefix="${PLEXORA_PREFIX:-$HOME/.local}"
bash "$root/scripts/deps.sh" --runtime
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target plexora
installed="$(cmake --install "$build" --prefix "$prefix")"
grep -v -e '^-- Up-to-date' -e '^-- Install configuration' <<<"$installed" || true
bash "$root/scripts/register-desktop.sh" "$prefix"
exec "$prefix/bin/plexora" "$@"
