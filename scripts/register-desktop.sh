#!/usr/bin/env bash
# Registers Plexora with the desktop for this user (under XDG_DATA_HOME,
# default ~/.local/share): the desktop entry pointing at the built
# executable, the .plexora and .xmind document types and the icon.
# Usage: register-desktop.sh <folder holding the plexora executable>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(cd "${1:-$root/build/bin}" && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps"

sed "s|^Exec=plexora |Exec=$bin/plexora |" "$root/resources/linux/plexora.desktop" \
  > "$data/applications/plexora.desktop"
cp "$root/resources/linux/plexora-mime.xml" "$data/mime/packages/plexora.xml"
cp "$root/resources/linux/plexora.svg" "$data/icons/hicolor/scalable/apps/plexora.svg"

if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" >/dev/null 2>&1 || true; fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default plexora.desktop application/x-plexora application/x-xmind >/dev/null 2>&1 || true
fi
