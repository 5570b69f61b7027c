#!/usr/bin/env bash
# Registers an installed Plexora with the desktop for this user (under
# XDG_DATA_HOME, default ~/.local/share): the installed desktop entry (which
# names the installed program), the .plexora and .xmind document types and
# the icon, copied from the install prefix where they are elsewhere. The
# desktop's databases are brought up to date only when something changed.
# Usage: register-desktop.sh <install prefix>   (after cmake --install)
set -euo pipefail
prefix="$(cd "${1:?usage: register-desktop.sh <install prefix>}" && pwd)"
share="$prefix/share"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
for f in applications/plexora.desktop mime/packages/plexora.xml icons/hicolor/scalable/apps/plexora.svg; do
  if [ ! -f "$share/$f" ]; then
    echo "register-desktop.sh: $share/$f is missing: install first (cmake --install <build> --prefix $prefix)" >&2
    exit 1
  fi
done
mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps"

changed=0
place() {
  local from="$share/$1" to="$data/$1"
  if [ "$(realpath "$from")" = "$(realpath -m "$to")" ]; then
    return
  fi
  if ! cmp -s "$from" "$to"; then
    cp "$from" "$to"
    changed=1
  fi
}
place applications/plexora.desktop
place mime/packages/plexora.xml
place icons/hicolor/scalable/apps/plexora.svg
stamp="$data/applications/.plexora-registered"
if [ "$changed" = 0 ] && [ -f "$stamp" ] && [ "$stamp" -nt "$share/applications/plexora.desktop" ] \
  && [ "$stamp" -nt "$share/mime/packages/plexora.xml" ]; then
  exit 0
fi

if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" >/dev/null 2>&1 || true; fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default plexora.desktop application/x-plexora application/x-xmind >/dev/null 2>&1 || true
fi
touch "$stamp"
