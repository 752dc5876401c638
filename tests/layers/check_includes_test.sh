#!/usr/bin/env bash
# Each row plants one include in a tiny tree and expects the layer check to refuse it (or, for
# the allowed rows, to pass). Prints one line per row and the plain totals line.
set -uo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes.sh

# expected | file | include line
cases=(
  "refuse|capture/a.cpp|#include \"../main/form1.h\""
  "refuse|netflow/a.h|#include \"tests/support/temp_dir.h\""
  "refuse|netflow/a.h|#include <QtCore/QString>"
  "refuse|figures/a.cpp|#include <QString>"
  "refuse|doctor/a.cpp|#include \"figures/stats_table.h\""
  "refuse|figures/a.h|#include \"doctor/doctor.h\""
  "refuse|netflow/a.cpp|#include \"capture/udp_server.h\""
  "refuse|cli/a.cpp|#include \"main/form1.h\""
  "refuse|tools/a.cpp|#include \"cli/options.h\""
  "pass|capture/a.cpp|#include \"netflow/flow_decoder.h\""
  "pass|doctor/a.cpp|#include \"capture/udp_socket.h\""
  "pass|main/a.cpp|#include <QString>"
  "pass|netflow/a.cpp|#include <nlohmann/json.hpp>"
  "pass|netflow/a.cpp|#include \"flow_decoder.h\""
)

passed=0
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r expected file text <<<"$row"
  tree=$(mktemp -d)
  mkdir -p "$tree"/{posix,netflow,log,settings,capture,figures,doctor,tools,cli,main,tests/support}
  printf '%s\n' "$text" >"$tree/$file"
  if bash "$check" "$tree" >/dev/null; then outcome=pass; else outcome=refuse; fi
  rm -rf "$tree"
  if [[ $outcome == "$expected" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $file with $text: expected $expected, got $outcome"
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
