#!/usr/bin/env bash
# Checks that no folder includes a header of a folder above it. Layers, low to high:
#   posix < netflow < log < settings < capture < health < cli, main
# cli and main never include each other; tools may include everything but cli and main; tests,
# benchmarks and fuzz targets may include anything. Prints each offending include and exits 1.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

# tools sit between the core and the programs: they may use any core folder, no program.
declare -A level=([posix]=0 [netflow]=2 [log]=4 [settings]=6 [capture]=8 [health]=10 [tools]=11
  [cli]=12 [main]=12)

offences=0
for folder in "${!level[@]}"; do
  [[ -d $folder ]] || continue
  while IFS=: read -r file line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^/">]+)\/.*/\1/' <<<"$text")
    [[ -n ${level[$included]+set} && $included != "$folder" ]] || continue
    if ((level[$included] >= level[$folder])); then
      echo "$file:$line: $folder/ may not include $included/ (a layer above or beside it): $text"
      offences=$((offences + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "$folder")
done

if ((offences)); then
  echo "check-includes: $offences include(s) against the layer order" \
    "posix < netflow < log < settings < capture < health < cli, main"
  exit 1
fi
echo "check-includes: every include goes to the same or a lower layer"
