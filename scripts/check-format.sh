#!/usr/bin/env bash
# Checks the C++ files changed since the main line (or in the last commit on
# main itself) against the pinned .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format missing"; exit 1; }
base=$(git merge-base HEAD origin/main 2>/dev/null || git merge-base HEAD main 2>/dev/null || echo HEAD)
[ "$(git rev-parse "$base")" = "$(git rev-parse HEAD)" ] && base=HEAD~1
git rev-parse -q --verify "$base" >/dev/null || exit 0
files=$(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' '*.inc' 2>/dev/null || true)
[ -n "$files" ] || { echo "format: nothing changed"; exit 0; }
bad=0
for f in $files; do
  [ -f "$f" ] || continue
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "not formatted: $f"; bad=1; }
done
[ $bad -eq 0 ] && echo "format: changed files follow .clang-format"
exit $bad
