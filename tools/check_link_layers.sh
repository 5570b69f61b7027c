#!/usr/bin/env bash
# Fails when a library target of src/ links a library of a higher layer (or
# one of its own layer that is not inside its folder). Reads the target graph
# from `cmake --graphviz` and the layer order from tools/layers.txt.
#
#   tools/check_link_layers.sh [build-dir]
#
# With a configured build folder the graph is taken from it; else the tree is
# configured into a temporary folder first.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$tools/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

build="${1:-}"
if [[ -n "$build" && -f "$build/CMakeCache.txt" ]]; then
  cmake --graphviz="$work/graph.dot" "$build" >/dev/null
else
  build="$work/build"
  cmake -S "$root" -B "$build" -G Ninja --graphviz="$work/graph.dot" >/dev/null
fi
build="$(cd "$build" && pwd)"

# The folder of each target made under src/: src/<folder>/CMakeFiles/<target>.dir
{
  find "$build/src" -type d -path '*/CMakeFiles/*.dir' ! -name '*_autogen.dir' |
    sed -E "s#^$build/src/##; s#^(.*)/CMakeFiles/(.*)\.dir\$#TARGET \2 \1/x#"
  grep -E '^[[:space:]]*"node[0-9]+" -> "node[0-9]+".*// ' "$work/graph.dot" |
    sed -E 's#.*// ([^ ]+) -> ([^ ]+)$#LINK \1 \2#'
} | awk -f "$tools/layers.awk" -f <(cat <<'AWK'
$1 == "TARGET" { folder[$2] = $3; next }
$1 == "LINK" {
    if (!($2 in folder) || !($3 in folder)) next
    from = rank(folder[$2]); to = rank(folder[$3])
    if (from < 0 || to < 0) next
    fromDir = folder[$2]; sub(/\/x$/, "", fromDir)
    toDir = folder[$3]; sub(/\/x$/, "", toDir)
    inside = index(toDir "/", fromDir "/") == 1 && toDir != fromDir
    if (to > from || (to == from && toDir != fromDir && !inside)) {
        printf "upward link: %s (%s) links %s (%s)\n", $2, layer_name(from), $3, layer_name(to)
        bad = 1
    }
    checked++
}
END {
    if (bad) exit 1
    printf "links: no library links a higher layer (%d links checked)\n", checked
}
AWK
) "$tools/layers.txt" -
