# Shared by fuzz/run.sh and fuzz/smoke.sh: builds the fuzz targets with clang
# in their own build folder and makes the seed corpora there.
# Sourced; expects $root (the repository) to be set.

fuzz_build=${SDC_FUZZ_BUILD:-$root/build-fuzz}
fuzz_targets=(fuzz_document fuzz_ole2)
samples=${SDC_SAMPLES_DIR:-$root/../shared/samples}

# Debian's clang-14 package names its programs with the version.
fuzz_cc=$(command -v clang-14 || command -v clang || echo clang)
fuzz_cxx=$(command -v clang++-14 || command -v clang++ || echo clang++)

fuzz_prepare() {
    mkdir -p "$fuzz_build"
    if ! { cmake -S "$root/fuzz" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
               -DCMAKE_C_COMPILER="$fuzz_cc" -DCMAKE_CXX_COMPILER="$fuzz_cxx" -DSDC_WERROR="${SDC_WERROR:-OFF}" &&
           cmake --build "$fuzz_build" -j "${SDC_BUILD_JOBS:-$(nproc)}"; } >"$fuzz_build/build.log" 2>&1; then
        tail -n 30 "$fuzz_build/build.log"
        return 1
    fi
    rm -rf "$fuzz_build/corpus/fuzz_document-seeds" "$fuzz_build/corpus/fuzz_ole2-seeds"
    [ -d "$samples" ] || echo "fuzz seeds: no real samples in $samples, the built documents only (set SDC_SAMPLES_DIR to their folder)"
    # A seed that cannot be made stops the run: the seeds after it would be
    # missing without a word.
    "$fuzz_build/fuzz_seeds" "$fuzz_build/corpus/fuzz_document-seeds" "$fuzz_build/corpus/fuzz_ole2-seeds" \
        "$samples" >/dev/null || { echo "fuzz seeds: fuzz_seeds failed"; return 1; }
    mkdir -p "$fuzz_build/artifacts"
    for t in "${fuzz_targets[@]}"; do mkdir -p "$fuzz_build/corpus/$t"; done
}

# fuzz_run TARGET SECONDS WORKERS [extra libFuzzer flags...]: fork mode, the
# grown corpus kept in corpus/TARGET, findings in artifacts/. Hangs: more
# than a second on one input of at most 64 KiB.
fuzz_run() {
    local target=$1 seconds=$2 workers=$3; shift 3
    "$fuzz_build/$target" -fork="$workers" -max_total_time="$seconds" -timeout=1 -max_len=65536 \
        -rss_limit_mb=2048 -malloc_limit_mb=1024 -dict="$root/fuzz/sdc.dict" -print_final_stats=1 \
        -artifact_prefix="$fuzz_build/artifacts/$target-" "$@" \
        "$fuzz_build/corpus/$target" "$fuzz_build/corpus/$target-seeds" \
        >"$fuzz_build/$target.log" 2>&1
}

# One line per target from its log: executions, coverage, findings.
fuzz_summary() {
    local target=$1 status=$2 last
    last=$(grep -E '^#[0-9]+: cov:' "$fuzz_build/$target.log" | tail -n 1)
    local execs cov ft corp faults
    execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
    ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
    corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$last")
    faults=$(sed -E 's#.* oom/timeout/crash: ([0-9/]+).*#\1#' <<<"$last")
    local found
    found=$(find "$fuzz_build/artifacts" -name "$target-*" -type f | wc -l)
    printf '%-14s executions %-10s coverage %-6s features %-7s corpus %-6s oom/timeout/crash %-7s artifacts %s exit %s\n' \
        "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "${faults:-?}" "$found" "$status"
}
