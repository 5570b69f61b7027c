#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a higher layer.
# The layers, lowest first; a folder belongs to the longest prefix listed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"

LAYERS=(
  platform
  common
  common/widgets
  common/grid
  store
  model
  documents
  math
  mathview
  matheditor
  formulaassist
  matheditor/view
  richtext
  mapview/nodebase
  mapview/layout
  mapview/node
  mapview
  projects
  media
  cloud
  cloud/ui
  support
  app
)

# Folders that share a layer with the folder they sit in.
declare -A SAME=([documents/compat]=documents [projects/sidebar]=projects [richtext/label]=richtext)

rank_of() {
  local path="$1" best=-1 bestlen=-1 i dir
  for k in "${!SAME[@]}"; do
    if [[ "$path" == "$k"/* ]]; then path="${SAME[$k]}/${path#"$k"/}"; fi
  done
  for i in "${!LAYERS[@]}"; do
    dir="${LAYERS[$i]}"
    if [[ "$path" == "$dir"/* ]] && (( ${#dir} > bestlen )); then
      best=$i; bestlen=${#dir}
    fi
  done
  echo "$best"
}

bad=0
while IFS= read -r line; do
  file="${line%%:*}"
  rest="${line#*:}"
  header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$rest")"
  [[ -f "$header" ]] || continue
  from=$(rank_of "$file")
  to=$(rank_of "$header")
  if (( from >= 0 && to > from )); then
    echo "upward include: $file includes $header (${LAYERS[$to]} is above ${LAYERS[$from]})"
    bad=1
  fi
done < <(grep -rHE '^\s*#\s*include "[^"]+"' --include='*.h' --include='*.cpp' . | sed 's#^\./##')

if (( bad )); then
  exit 1
fi
echo "layers: no upward include"
