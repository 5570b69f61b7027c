#!/usr/bin/env bash
# Screenshots of a first start on a real X display (run under xvfb-run):
# the built plexora, started on a fresh home as scripts/run.sh starts it,
# shows its home window -> first-start.png; then, in-process, the project
# window after New Project, while its root node is edited ->
# project-editing.png, after the edit -> project.png, and with its right panel
# shown -> project-full.png. With a third folder, a fresh start also grabs
# the home window (home.png), the new-map window (newmap.png) and the
# project window on each right-panel tab (right-panel-*.png) there. Fails
# when a grab is one flat colour or the home window does not appear.
# Usage: screenshots.sh <build bin folder> <output folder> [<projects output folder>]
set -euo pipefail
bin="$(cd "$1" && pwd)"
out="$2"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb
export XDG_DATA_HOME="$work/data"
export PLEXORA_HOME="$work/home"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# Registered as scripts/run.sh registers it: from an installed copy.
cmake --install "$bin/.." --prefix "$work/prefix" >/dev/null
bash "$root/scripts/register-desktop.sh" "$work/prefix"

"$bin/plexora" &
pid=$!
# The home window's database appears once the start-up objects are loaded.
for _ in $(seq 1 100); do
  [ -f "$PLEXORA_HOME/user.sqlite" ] && break
  sleep 0.1
done
sleep 1.5
status=0
"$bin/app_e2e" grab "$out/first-start.png" || status=1
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

export PLEXORA_HOME="$work/home2"
mkdir -p "$work/shots"
PLEXORA_SCREENSHOT_DIR="$work/shots" "$bin/app_e2e" first || status=1
cp "$work/shots/project.png" "$out/project.png" || status=1
cp "$work/shots/project-editing.png" "$out/project-editing.png" || status=1
cp "$work/shots/project-full.png" "$out/project-full.png" || status=1

if [ $# -ge 3 ]; then
  export PLEXORA_HOME="$work/home3"
  "$bin/app_e2e" projects "$3" || status=1
fi
exit $status
