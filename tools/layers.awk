# Shared by the layer checks: reads tools/layers.txt (the first file given
# to awk) and offers rank(path), the layer index of a path below src/ (-1
# when no layer holds it), and layer_name(rank). A rank is computed once
# per folder.
FNR == NR {
    sub(/#.*/, "")
    if ($0 ~ /^[ \t]*$/) next
    if ($0 ~ /=/) {
        split($0, kv, /[ \t]*=[ \t]*/)
        gsub(/[ \t]/, "", kv[1]); gsub(/[ \t]/, "", kv[2])
        alias[kv[1]] = kv[2]
    } else {
        gsub(/[ \t]/, "", $0)
        layer_rank[$0] = n_layers
        layer_names[n_layers] = $0
        n_layers++
    }
    next
}

function layer_name(r) { return r >= 0 ? layer_names[r] : "(none)" }

# Rank of a folder: its longest listed prefix (aliases count as their target).
function folder_rank(dir,    d, r) {
    if (dir in rank_cache) return rank_cache[dir]
    r = -1
    d = dir
    while (d != "") {
        if (d in alias) { r = layer_rank[alias[d]]; break }
        if (d in layer_rank) { r = layer_rank[d]; break }
        if (d !~ /\//) break
        sub(/\/[^\/]*$/, "", d)
    }
    rank_cache[dir] = r
    return r
}

function rank(path,    dir) {
    dir = path
    if (dir ~ /\//) sub(/\/[^\/]*$/, "", dir); else dir = ""
    return folder_rank(dir)
}
