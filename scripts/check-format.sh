#!/usr/bin/env bash
# Checks that every C++ file of the project, committed or new, follows .clang-format: prints the
# places clang-format would change and exits 1 when there is any. To fix them:
#   scripts/check-format.sh --fix
set -uo pipefail
cd "$(dirname "$0")/.."

patterns=('*.h' '*.hh' '*.hpp' '*.hxx' '*.inc' '*.c' '*.cc' '*.cpp' '*.cxx')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- "${patterns[@]}")
else
  names=()
  for pattern in "${patterns[@]}"; do names+=(-o -name "$pattern"); done
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( "${names[@]:1}" \) -print)
fi

if [[ ${1:-} == --fix ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r clang-format -i
  exit
fi
report=$(printf '%s\0' "${files[@]}" | xargs -0 -r clang-format --dry-run -Werror 2>&1)
if [[ -n $report ]]; then
  head -n 40 <<<"$report"
  count=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | wc -l)
  echo "check-format: $count of ${#files[@]} files differ from .clang-format;" \
    "scripts/check-format.sh --fix formats them"
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files follow .clang-format"
