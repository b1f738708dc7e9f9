#!/usr/bin/env bash
# Prints, separated by ';', the files (headers and sources) the self-containment check must
# compile on their own (cmake/AloneCheck.cmake): those changed since the commit in
# scripts/alone-base, where every file last passed the whole check, and those including a
# header changed since (by its file name: a few more than needed cost little). Prints "all"
# when that commit is not in the history (a shallow clone, or no git history at all). Run from
# the repository's top folder.
set -euo pipefail
base=$(grep -o '^[0-9a-f]\{7,40\}' scripts/alone-base | head -n1)
if ! git rev-parse --git-dir >/dev/null 2>&1 || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo all
    exit 0
fi
# Against the working tree, so a local run also checks what is not committed yet.
changed=$( { git diff --name-only --diff-filter=AMR "$base" -- Engine tests bench
             git ls-files --others --exclude-standard -- Engine tests bench; } | sort -u)
files=$(grep -E '\.(cpp|h)$' <<<"$changed" || true)
names=$(grep '\.h$' <<<"$changed" | sed 's|.*/||' | sort -u || true)
if [ -n "$names" ]; then
    # Quoted includes whose last path element is a changed header's name.
    pattern=$(sed 's/\./\\./g; s|^|#include "([^"]*/)?|; s|$|"|' <<<"$names" | paste -sd'|')
    includers=$( { git ls-files -- 'Engine/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'Engine/*.h' 'tests/*.h' 'bench/*.h'
                   git ls-files --others --exclude-standard -- 'Engine/*.h' 'tests/*.h' 'bench/*.h'; } |
                xargs grep -lE "$pattern" || true)
    files=$(printf '%s\n%s\n' "$files" "$includers")
fi
# Only files still there (a rename's old name is not).
grep -v '^$' <<<"$files" | grep -v '^tests/layering/' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done |
    paste -sd';' || true
