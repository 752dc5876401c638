#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages. Run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  clang libclang-rt-14-dev clang-format
  locales python3
  softflowd python3-scapy nfdump tshark
  libcli11-dev libpcap-dev
  libcpp-httplib-dev prometheus
  dpkg-dev file lintian appstream desktop-file-utils
  xvfb xdotool
  nftables iptables
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
