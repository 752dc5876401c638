#!/usr/bin/env bash
# Makes the locales that the tests use in the folder $1 (the tests read it through LOCPATH), from
# the system's locale sources (Debian's "locales" package). A locale that cannot be made is left
# out and its tests skip (in CI they fail instead), so this never fails; one made before is kept.
set -u
dir=$1
shift
mkdir -p "$dir"
for name in "$@"; do
  [[ -e $dir/$name/LC_CTYPE ]] && continue
  # Made under a passing name and renamed whole, so that a broken run leaves no half locale.
  partial="$dir/.partial-$name"
  rm -rf "$partial"
  if localedef -i "${name%%.*}" -f "${name#*.}" "$partial" && [[ -e $partial/LC_CTYPE ]]; then
    mv "$partial" "$dir/$name"
  else
    rm -rf "$partial"
    echo "cannot make the locale $name: its tests will skip, or fail in CI"
  fi
done
exit 0
