#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test: the suite in a Release
# build, the one users install (with it the Python package's pytest suite,
# run by /usr/bin/python3 on an installed copy; pytest finding nothing to run
# counts as skipped), again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded conversions under
# ThreadSanitizer, then a short run of each fuzz target on its seed corpus
# (SDC_FUZZ_SMOKE_SECONDS, default 60). Every build fails on any warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR TYPE [cmake options...]
  local dir=$1 type=$2; shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DSDC_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
export SDC_WERROR=ON  # the fuzz targets' build too

# run_tests DIR [ctest options...]: the suite, then one line saying how many
# tests were skipped and why (a clone without the real samples skips those
# that read them).
samples=${SDC_SAMPLES_DIR:-$PWD/../shared/samples}
run_tests() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") | tee "$dir/ctest.log"
  local skipped
  skipped=$(grep -c -- '\*\*\*Skipped' "$dir/ctest.log" || true)
  if [ "$skipped" -gt 0 ] && [ ! -d "$samples" ]; then
    echo "$skipped tests skipped: no real samples in $samples (set SDC_SAMPLES_DIR to their folder)"
  elif [ "$skipped" -gt 0 ]; then
    echo "$skipped tests skipped (listed above, each with its reason in $dir/Testing/Temporary/LastTest.log)"
  fi
}

echo "== build and test"
build build Release
run_tests build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
build build-asan RelWithDebInfo -DSDC_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan

echo "== threaded conversions under ThreadSanitizer"
build build-tsan RelWithDebInfo -DSDC_TSAN=ON
run_tests build-tsan -R "Thread|sdcconv_end_to_end"

echo "== fuzz smoke"
bash fuzz/smoke.sh "${SDC_FUZZ_SMOKE_SECONDS:-60}"
