#!/usr/bin/env bash
# Compiles every header under src/ on its own, each with the flags of the
# library it belongs to but without precompiled headers, and fails when one
# does not compile: a header must include what it uses itself. The unity
# batches and precompiled headers of the normal build would hide such a gap
# from the header's users. A build with -DPLEXORA_UNITY=OFF -DPLEXORA_PCH=OFF
# does the same for the sources.
#
#   tools/check_headers.sh [build-dir] [jobs]
#
# The build folder must be configured (its compile_commands.json is read);
# it defaults to build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${2:-$(nproc)}"
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "check_headers: $build is not a configured build folder" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One compile command per header: the command of a source of the same folder
# (a library's sources and headers share their folder), the precompiled
# header and the output dropped, the source replaced by a file that includes
# the header alone.
python3 - "$root" "$build" "$work" <<'EOF'
import json, os, shlex, sys
root, build, work = sys.argv[1:4]
src = os.path.join(root, 'src')
commands = {}
for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
    args = shlex.split(entry['command'])
    out = args[args.index('-o') + 1]
    # The object path names the target's folder: src/<folder>/CMakeFiles/...
    folder = out.split('/CMakeFiles/')[0]
    if not folder.startswith('src/') or folder in commands:
        continue
    keep, skip = [], 0
    for i, a in enumerate(args):
        if skip:
            skip -= 1
            continue
        if a in ('-o', '-c', '-MF', '-MT', '-include'):
            skip = 1
            continue
        if a in ('-MD', '-Winvalid-pch'):
            continue
        keep.append(a)
    commands[folder] = keep
n = 0
with open(os.path.join(work, 'jobs'), 'w') as jobs:
    for dirpath, _, files in os.walk(src):
        # A subfolder without a target of its own belongs to the nearest
        # folder above it that has one.
        folder = 'src/' + os.path.relpath(dirpath, src)
        while folder not in commands and '/' in folder:
            folder = folder.rsplit('/', 1)[0]
        for f in sorted(files):
            if not f.endswith('.h') or folder not in commands:
                continue
            header = os.path.relpath(os.path.join(dirpath, f), src)
            tu = os.path.join(work, 'h%d.cpp' % n)
            with open(tu, 'w') as t:
                t.write('#include "%s"\n' % header)
            cmd = commands[folder] + ['-fsyntax-only', tu]
            jobs.write(header + '\t' + shlex.join(cmd) + '\n')
            n += 1
print('check_headers: %d headers' % n, file=sys.stderr)
EOF

cd "$build"
failed=0
while IFS=$'\t' read -r header cmd; do
  printf '%s\0%s\0' "$header" "$cmd"
done <"$work/jobs" |
  xargs -0 -n 2 -P "$jobs" sh -c 'out=$(eval "$1" 2>&1) || { printf "%s does not compile on its own:\n%s\n" "$0" "$out"; exit 1; }' \
  || failed=1
if [[ $failed -ne 0 ]]; then
  echo "check_headers: some headers do not compile on their own" >&2
  exit 1
fi
echo "check_headers: every header compiles on its own"
