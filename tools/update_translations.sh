#!/usr/bin/env bash
# Gathers the tr() texts of every source folder into lang/en.ts, keeping the
# translations already there; new texts come in as unfinished entries to fill.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=()
for d in app widgets store analysis editor devices order dispatch cloud settings directory compare; do
    [ -d "$d" ] && folders+=("$d")
done
lupdate=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
"$lupdate" -no-obsolete -locations none -source-language fr -target-language en "${folders[@]}" -ts lang/en.ts
