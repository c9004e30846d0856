#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test: the suite in a normal
# build (with it the Python package's pytest suite, run by /usr/bin/python3
# on an installed copy; pytest finding nothing to run counts as skipped),
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# conversions under ThreadSanitizer, then a short run of each fuzz target on
# its seed corpus (SDC_FUZZ_SMOKE_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== build and test"
build build
(cd build && ctest --output-on-failure -j "$jobs")

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
build build-asan -DSDC_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

echo "== threaded conversions under ThreadSanitizer"
build build-tsan -DSDC_TSAN=ON
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R "Thread|sdcconv_end_to_end")

echo "== fuzz smoke"
bash fuzz/smoke.sh "${SDC_FUZZ_SMOKE_SECONDS:-60}"
