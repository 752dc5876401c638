#!/usr/bin/env bash
# Builds the Debian package build/package/kestrane-ambrel_<version>_<arch>.deb from the release
# preset. Install it with: cd build/package && apt-get install ./kestrane-ambrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -rf build/package
mkdir -p build/package
cpack --config build/release/CPackConfig.cmake -B build/package
# CPack's own working folder; only the package is kept.
rm -rf build/package/_CPack_Packages
ls build/package/*.deb
