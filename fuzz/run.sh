#!/usr/bin/env bash
# Fuzzes the targets side by side for a while, each in parallel workers,
# going on after findings, then prints executions, coverage and findings.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [WORKERS_PER_TARGET] [TARGET...]
#
# Findings land in build-fuzz/artifacts/; reproduce one with
#   build-fuzz/fuzz_document build-fuzz/artifacts/fuzz_document-crash-...
# Exits non-zero when anything was found.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/fuzz/common.sh"

seconds=${1:-600}
workers=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${fuzz_targets[@]}")

fuzz_prepare || exit 1
declare -A pid
for t in "${targets[@]}"; do
    fuzz_run "$t" "$seconds" "$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 &
    pid[$t]=$!
done
for t in "${targets[@]}"; do
    wait "${pid[$t]}"
    fuzz_summary "$t" $?
done
[ "$(find "$fuzz_build/artifacts" -type f | wc -l)" -eq 0 ]
