#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a higher layer.
# The layer order is written once, in tools/layers.txt.
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$tools/../src"

# One pass: the list of files under src/ (an include names one of them or
# is not ours), then every quoted include.
{
  find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./#FILE #'
  grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' --include='*.h' --include='*.cpp' . |
    sed -E 's#^\./##; s#^([^:]+):[^"]*"([^"]+)".*#INCLUDE \1 \2#'
} | awk -f "$tools/layers.awk" -f <(cat <<'AWK'
$1 == "FILE" { ours[$2] = 1; next }
$1 == "INCLUDE" {
    if (!($3 in ours)) next
    from = rank($2); to = rank($3)
    if (from >= 0 && to > from) {
        printf "upward include: %s includes %s (%s is above %s)\n", $2, $3, layer_name(to), layer_name(from)
        bad = 1
    }
}
END {
    if (bad) exit 1
    print "layers: no upward include"
}
AWK
) "$tools/layers.txt" -
