#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything, makes the bundled example
# document with the project's own fixture builder and prints it as CSV.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sdcconv sdcfilter sdc-make-example
mkdir -p out
build/bin/sdc-make-example out/example.sdc
build/bin/sdcconv out/example.sdc -f csv
