#!/usr/bin/env bash
# Installs what is missing, builds, and starts Plexora.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
build="${PLEXORA_BUILD_DIR:-$root/build}"
exec "$build/bin/plexora" "$@"
