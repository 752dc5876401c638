#!/usr/bin/env bash
# Builds the tiny tree in fixture/ for real with CMake and Ninja and expects the include check to
# pass it; then plants the files of every row below at once, builds again, and expects the check
# to name a file of every "refuse" row and none of any "pass" row. Every planted file builds: the
# check, not the compiler, must refuse it. The check also runs between planting and building, when
# the build's records are missing or older than the files, and must name the same files. Then
# plants link edges, one configure each, for the link check. Prints one line per failed row and
# the plain totals line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# expected | what it shows | file | text [| second file | its text]. In a text, \n is a new line
# and @ROOT@ the planted tree.
includes=(
  "refuse|an upward include|netflow/wire/upward.cpp|#include \"capture/server.h\""
  "refuse|a file changed since it was built|posix/fd.cpp|#include \"netflow/wire/load.h\""
  "refuse|a path from ./|tools/dot_slash.cpp|#include \"./cli/options.h\""
  "refuse|a path through ..|capture/dot_dot.cpp|#include \"../main/form.h\""
  "refuse|an absolute path|capture/absolute.cpp|#include \"@ROOT@/main/form.h\""
  "refuse|a comment inside the directive|tools/comment.cpp|# /**/ include \"cli/options.h\""
  "refuse|a line continuation|tools/continued.cpp|#inc\\\\\nlude \"cli/options.h\""
  "refuse|a macro|tools/macro.cpp|#define HEADER \"cli/options.h\"\n#include HEADER"
  "refuse|a digraph|tools/digraph.cpp|%:include \"cli/options.h\""
  "refuse|an .inc file|netflow/v5/fields.inc|#include \"capture/server.h\"|netflow/v5/uses_inc.cpp|#include \"netflow/v5/fields.inc\""
  "refuse|an .hpp file|netflow/v5/view.hpp|#include \"capture/server.h\"|netflow/v5/uses_hpp.cpp|#include \"view.hpp\""
  "refuse|a .cc file|netflow/wire/stray.cc|#include \"capture/server.h\""
  "refuse|a header only a higher folder includes|netflow/v5/only_above.h|#pragma once\n#include \"capture/server.h\"|capture/uses_only_above.cpp|#include \"netflow/v5/only_above.h\""
  "refuse|through a header of its own folder|capture/relay.h|#pragma once\n#include \"main/form.h\"|capture/through_relay.cpp|#include \"capture/relay.h\""
  "refuse|a header no file includes|netflow/wire/unused.h|#pragma once\n#include \"cli/options.h\""
  "refuse|a new folder missing from the layer file|report/summary.cpp|#include \"posix/fd.h\""
  "refuse|a folder whose line is only under it|netflow/loose.cpp|#include \"netflow/wire/load.h\""
  "refuse|a folder under a line of its own|netflow/wire/deeper/part.cpp|#include \"netflow/wire/load.h\""
  "refuse|a nested folder above|netflow/wire/nested_up.cpp|#include \"netflow/v5/record.h\""
  "refuse|a folder beside it|figures/beside.cpp|#include \"doctor/doctor.h\""
  "refuse|a program beside the other|cli/uses_main.cpp|#include \"main/form.h\""
  "refuse|a program's nested folder to the other program|main/window/uses_cli.cpp|#include \"cli/options.h\""
  "refuse|tools to a program|tools/uses_cli.cpp|#include \"cli/options.h\""
  "refuse|the test support library|posix/uses_tests.cpp|#include \"tests/support/temp_dir.h\""
  "refuse|a benchmark's header|cli/uses_bench.cpp|#include \"bench/probe.h\""
  "refuse|Qt in the core, module path|netflow/v5/qt_module.cpp|#include <QtCore/QString>"
  "refuse|Qt in the core|figures/qt.cpp|#include <QString>"
  "pass|the same folder|capture/same.cpp|#include \"capture/server.h\""
  "pass|the same folder, beside the file|capture/beside_file.cpp|#include \"server.h\""
  "pass|a lower folder|doctor/lower.cpp|#include \"capture/server.h\""
  "pass|a lower nested folder|netflow/v5/lower.cpp|#include \"netflow/wire/load.h\""
  "pass|tools to the core|tools/uses_doctor.cpp|#include \"doctor/doctor.h\""
  "pass|system headers|netflow/wire/system.cpp|#include <sys/socket.h>\n#include <vector>"
  "pass|nlohmann/json.hpp|netflow/wire/json.cpp|#include <nlohmann/json.hpp>"
  "pass|Qt in main/|main/qt.cpp|#include <QString>"
  "pass|Qt in a folder under main/|main/window/qt.cpp|#include <QtCore/QString>"
  "pass|a test includes a program|tests/support/uses_window.cpp|#include \"main/window/window.h\""
  "pass|a benchmark includes a program|bench/uses_cli.cpp|#include \"cli/options.h\""
)

# expected | what it shows | link edges "from>to" between the folders' libraries, besides the
# fixture's own
links=(
  "refuse|a nested folder above|netflow_wire>netflow_v5"
  "refuse|a folder beside it|figures>doctor"
  "refuse|the test support library|capture>tests_support"
  "refuse|a program's nested folder to the other program|main_window>cli"
  "pass|lower folders, nested and not|main_window>netflow_v5;main_window>posix"
)

passed=0
failed=0
pass_row() { passed=$((passed + 1)); }
fail_row() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
cp -r "$here/fixture" "$tree" || exit 1

configure() {
  local build=$1
  shift
  cmake -S "$tree" -B "$build" -G Ninja -DKA_LAYER_LINKS="$root/cmake/LayerLinks.cmake" "$@" \
    >"$build.log" 2>&1
}

# Configures the tree in $work/build, builds it unless told "unbuilt", then runs the include
# check; its output goes to $work/check.out and its status is returned (3: the tree did not build).
check_tree() {
  { configure "$work/build" &&
    { [[ ${1:-} == unbuilt ]] || cmake --build "$work/build" -j 4 >>"$work/build.log" 2>&1; }; } || {
    cat "$work/build.log"
    return 3
  }
  python3 "$root/scripts/check-includes.py" "$work/build" "$tree" >"$work/check.out" 2>&1
}

plant() {
  local path=$1 text=$2
  mkdir -p "$(dirname "$tree/$path")"
  printf '%b\n' "${text//@ROOT@/$tree}" >"$tree/$path"
}

# Whether the check named the file in an offence.
named() {
  grep -q "^$1: " "$work/check.out"
}

check_tree
status=$?
if ((status == 0)); then pass_row; else
  fail_row "the fixture as it is: expected the check to pass, got status $status"
  cat "$work/check.out"
fi

for row in "${includes[@]}"; do
  IFS='|' read -r _ _ file text second_file second_text <<<"$row"
  plant "$file" "$text"
  [[ -z $second_file ]] || plant "$second_file" "$second_text"
done
check_tree unbuilt
grep -v ' files as the build compiled them' "$work/check.out" >"$work/unbuilt.out"
check_tree
status=$?
if grep -v ' files as the build compiled them' "$work/check.out" | cmp -s - "$work/unbuilt.out"; then
  pass_row
else
  fail_row "before the build the check named other offences than after it:"
  grep -v ' files as the build compiled them' "$work/check.out" | diff "$work/unbuilt.out" -
fi
if ((status != 1)); then
  fail_row "the planted tree: expected the check to refuse it, got status $status"
  cat "$work/check.out"
fi
for row in "${includes[@]}"; do
  IFS='|' read -r expected shows file _ second_file _ <<<"$row"
  outcome=pass
  if named "$file" || { [[ -n $second_file ]] && named "$second_file"; }; then outcome=refuse; fi
  if [[ $outcome == "$expected" ]]; then pass_row; else
    fail_row "$shows ($file): expected $expected, got $outcome"
  fi
done
if ((failed)); then cat "$work/check.out"; fi

for row in "${links[@]}"; do
  IFS='|' read -r expected shows edges <<<"$row"
  rm -rf "$work/links"
  own="netflow_v5>netflow_wire;main_window>main;main_window>capture"
  if configure "$work/links" "-DFIXTURE_LINKS=$own;$edges"; then
    outcome=pass
  elif grep -q "Links against the layer order" "$work/links.log"; then
    outcome=refuse
  else
    outcome="a failed configure"
    cat "$work/links.log"
  fi
  if [[ $outcome == "$expected" ]]; then pass_row; else
    fail_row "links, $shows ($edges): expected $expected, got $outcome"
  fi
done

echo "$passed passed, $failed failed"
((failed == 0))
