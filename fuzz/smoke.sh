#!/usr/bin/env bash
# A short fuzzing run for CI: builds the fuzz targets in their own build
# folder and runs each on its seed corpus for SECONDS (default 60), two
# workers each, side by side. Exits non-zero on any crash, hang, leak or
# sanitizer report.
#
#   fuzz/smoke.sh [SECONDS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/fuzz/common.sh"

seconds=${1:-60}
echo "== fuzz smoke: ${fuzz_targets[*]}, ${seconds} s each"
fuzz_prepare || { echo "fuzz smoke: the build or the seeds failed"; exit 1; }
rm -f "$fuzz_build"/artifacts/*
declare -A pid
for t in "${fuzz_targets[@]}"; do
    fuzz_run "$t" "$seconds" 2 &
    pid[$t]=$!
done
failed=0
for t in "${fuzz_targets[@]}"; do
    wait "${pid[$t]}"
    code=$?
    fuzz_summary "$t" "$code"
    if [ "$code" -ne 0 ] || [ -n "$(find "$fuzz_build/artifacts" -name "$t-*" -type f)" ]; then
        failed=1
        echo "-- $t found something; the end of its log:"
        tail -n 40 "$fuzz_build/$t.log"
    fi
done
exit "$failed"
