#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary prefix puts the
# program, its resources (skins, string tables, math fonts and their data,
# previews, symbol tiles), the desktop entry naming the installed program,
# the document types and the icon under the prefix; the installed program,
# started from elsewhere with no resource folder named, shows its home
# window reading its skins, string tables and icons from the prefix (the
# math fonts are read when a formula is first typeset; they are checked
# in place).
# Usage: install.sh <build folder>
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
res="$prefix/share/plexora/resources"
for f in bin/plexora share/applications/plexora.desktop share/mime/packages/plexora.xml \
         share/icons/hicolor/scalable/apps/plexora.svg; do
  [ -f "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
for f in Skin.plist SkinIndex.plist en.lproj latinmodern-math.otf latinmodern-math.plist \
         texgyretermes-math.otf texgyretermes-math.plist DejaVuSans.ttf previews formulaassist/symbols; do
  [ -e "$res/$f" ] || { echo "missing resource: $f"; exit 1; }
done
[ -x "$prefix/bin/plexora" ]
grep -qx "Exec=$prefix/bin/plexora %F" "$prefix/share/applications/plexora.desktop"
# A second install changes nothing.
cmake --install "$build" --prefix "$prefix" | { ! grep -- '^-- Installing'; }

# Started from another folder, without PLEXORA_RESOURCES: it shows its
# window and quits (PLEXORA_STARTUP_MARK), having read what it needs from
# the installed resources.
cd "$work"
unset PLEXORA_RESOURCES
export QT_QPA_PLATFORM=offscreen PLEXORA_HOME="$work/home" PLEXORA_STARTUP_MARK=1
run=("$prefix/bin/plexora")
if command -v strace >/dev/null; then
  run=(strace -f -qq -e trace=openat -o "$work/opened" "${run[@]}")
fi
timeout 120 "${run[@]}" > "$work/marks"
cat "$work/marks"
grep -q '^mark exposed' "$work/marks"
if [ -f "$work/opened" ]; then
  for f in Skin.plist en.lproj/PXLocalize.strings icons/app/splash.svg; do
    grep -q "\"$res/$f\", O_RDONLY.*= [0-9]" "$work/opened" || { echo "not read from the prefix: $f"; exit 1; }
  done
  echo "read from the prefix: the skins, the string tables, the icons"
fi
