#!/usr/bin/env bash
# Checks that no folder includes a header of a folder above it. Layers, low to high:
#   posix < netflow < log < settings < capture < figures, doctor < cli, main
# cli and main never include each other; tools may include everything but cli and main; tests,
# benchmarks and fuzz targets may include anything. Also refused in the layered folders:
#   - a path with "..", which would reach any folder whatever its name;
#   - a folder of this tree outside the layers (tests/support, bench, ...);
#   - Qt headers anywhere but main/, so the core stays toolkit-free.
# Prints each offending include and exits 1. The first argument is the tree to check.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "${1:-$here/..}" || exit 2

# tools sit between the core and the programs: they may use any core folder, no program.
declare -A level=()
while read -r folder rank; do
  [[ -n $folder && $folder != \#* && $rank =~ ^[0-9]+$ ]] && level[$folder]=$rank
done <"$here/layers.txt"

offences=0
offend() {
  echo "$1:$2: $3: $4"
  offences=$((offences + 1))
}

# Folders of this tree: an include that names one of them must name a layered one.
declare -A tree_folder=()
for folder in */; do
  tree_folder[${folder%/}]=1
done

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'

check_folder() {
  local folder=$1 file line text path included
  while IFS=: read -r file line text; do
    [[ $text =~ $include_pattern ]] || continue
    path=${BASH_REMATCH[1]}
    if [[ $path == *..* ]]; then
      offend "$file" "$line" "$folder/ may not include a path with \"..\"" "$text"
      continue
    fi
    if [[ $folder != main && $path =~ ^Qt[A-Za-z]*(/|$)|^Q[A-Z][A-Za-z]*$ ]]; then
      offend "$file" "$line" "$folder/ may not include Qt (only main/ is the window)" "$text"
      continue
    fi
    [[ $path == */* ]] || continue
    included=${path%%/*}
    [[ $included != "$folder" ]] || continue
    if [[ -z ${level[$included]+set} ]]; then
      if [[ -n ${tree_folder[$included]+set} && $text == *\"* ]]; then
        offend "$file" "$line" "$folder/ may not include $included/ (not a layer of the program)" "$text"
      fi
      continue
    fi
    if ((level[$included] >= level[$folder])); then
      offend "$file" "$line" "$folder/ may not include $included/ (a layer above or beside it)" "$text"
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$folder")
}

for folder in "${!level[@]}"; do
  [[ -d $folder ]] && check_folder "$folder"
done

if ((offences)); then
  echo "check-includes: $offences include(s) against the layer order" \
    "posix < netflow < log < settings < capture < figures, doctor < cli, main"
  exit 1
fi
echo "check-includes: every include goes to the same or a lower layer"
