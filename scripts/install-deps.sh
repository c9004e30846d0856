#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the example need,
# only those not already there. Runs apt-get as root (through sudo otherwise).
set -euo pipefail

packages=(cmake g++ make pkg-config python3
          libgsf-1-dev zlib1g-dev libminizip-dev libdeflate-dev libgtest-dev
          clang-14 libclang-rt-14-dev
          python3-dev pybind11-dev python3-pandas python3-distributed python3-pytest
          jing)
[ "${SDC_WITH_BENCH:-0}" = 1 ] && packages+=(libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
