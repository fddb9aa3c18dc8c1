#!/bin/bash
# Formats the tracked C++ sources and headers with the root .clang-format.
#   tools/format.sh                 every tracked .cpp and .h
#   tools/format.sh FILE...         only these files
#   tools/format.sh --check [FILE...]  changes nothing; lists the files that differ and fails if any do
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi

if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing (apt-get install clang-format)" >&2
    exit 2
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0

if [ $check -eq 0 ]; then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi

status=0
for f in "${files[@]}"; do
    if ! clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "$f"
        status=1
    fi
done
exit $status
