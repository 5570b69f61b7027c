#!/usr/bin/env bash
# Installs what is missing, builds, registers the desktop entry, the
# document types and the icon for this user, and starts Plexora with the
# given document paths.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" --runtime
bash "$root/scripts/build.sh"
build="${PLEXORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/register-desktop.sh" "$build/bin"
exec "$build/bin/plexora" "$@"
