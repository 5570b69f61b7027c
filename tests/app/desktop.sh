#!/usr/bin/env bash
# Desktop integration: the desktop entry validates; installed into a
# temporary prefix and registered from there under a temporary
# XDG_DATA_HOME, a .plexora file is of type application/x-plexora and the
# registered entry starts the installed program; a second plexora given a
# document hands it to the running one and exits 0.
# Usage: desktop.sh <source root> <build folder>
set -euo pipefail
root="$1"
build="$(cd "$2" && pwd)"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

desktop-file-validate "$root/resources/linux/plexora.desktop"
grep -q '^Exec=plexora %F$' "$root/resources/linux/plexora.desktop"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bin="$work/prefix/bin"
export XDG_DATA_HOME="$work/data"
bash "$root/scripts/register-desktop.sh" "$work/prefix"
desktop-file-validate "$XDG_DATA_HOME/applications/plexora.desktop"
grep -qx "Exec=$bin/plexora %F" "$XDG_DATA_HOME/applications/plexora.desktop"
printf 'PK\005\006\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$work/x.plexora"
type="$(xdg-mime query filetype "$work/x.plexora")"
echo "x.plexora: $type"
[ "$type" = "application/x-plexora" ]

export QT_QPA_PLATFORM=offscreen
export PLEXORA_HOME="$work/home"
"$bin/plexora" &
pid=$!
for _ in $(seq 1 100); do
  [ -f "$PLEXORA_HOME/user.sqlite" ] && break
  sleep 0.1
done
sleep 0.5
kill -0 "$pid"
timeout 10 "$bin/plexora" "$work/x.plexora"
echo "second launch handed over and exited 0"
kill -0 "$pid"
