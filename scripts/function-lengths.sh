#!/usr/bin/env bash
# Lists every C++ function longer than the limit, counted from its first to its
# last line as Universal Ctags reports them, and fails when there is one.
#   scripts/function-lengths.sh [--limit N] [--all] [folder...]
# Folders default to src and recorder; --all lists every function, longest last.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=80
all=0
folders=()
while [ $# -gt 0 ]; do
  case "$1" in
    --limit) limit=$2; shift 2 ;;
    --all) all=1; shift ;;
    -*) echo "usage: scripts/function-lengths.sh [--limit N] [--all] [folder...]" >&2; exit 2 ;;
    *) folders+=("$1"); shift ;;
  esac
done
[ ${#folders[@]} -gt 0 ] || folders=(src recorder)
if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
  echo "function-lengths: Universal Ctags is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
# One "length path:first-last name" line a function definition.
lengths=$(ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%n %e %F %N' "${folders[@]}" |
  awk '$2 != "" { printf "%d %s:%d-%d %s\n", $2 - $1 + 1, $3, $1, $2, $4 }' | sort -n -k1,1)
if [ "$all" = 1 ]; then
  printf '%s\n' "$lengths"
  exit 0
fi
long=$(printf '%s\n' "$lengths" | awk -v limit="$limit" '$1 > limit')
if [ -n "$long" ]; then
  echo "Functions longer than $limit lines (length, place, name):"
  printf '%s\n' "$long"
  exit 1
fi
echo "No function in ${folders[*]} is longer than $limit lines."
