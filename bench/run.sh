#!/usr/bin/env bash
# The benchmark in one command: builds a Release tree (build-bench/), generates
# the documents in a temporary directory, measures every row in one run and
# writes bench/results.md (the Python package's rows too, also in
# bench/python-results.md), bench/scaling.png and the tables of bench/README.md,
# all dated.
#   bench/run.sh [--reps N] [--peer-reps N] [--window KIB] [--quick]
# --quick: 3 runs per row, 1 of the peer (a first look, not for the README).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# The document generators (sdcscale.py, make-bench-set.sh) live beside the
# repository, in ../shared/tools; SDC_TOOLS names another place. A clone made
# elsewhere finds them beside the repository it was cloned from, and a
# worktree beside its main checkout.
find_tools() {
  local candidates=() origin common
  [[ -n ${SDC_TOOLS:-} ]] && { echo "$SDC_TOOLS"; return; }
  candidates+=("$root/../shared/tools")
  [[ -n ${SDC_SAMPLES_DIR:-} ]] && candidates+=("$SDC_SAMPLES_DIR/../tools")
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [[ -n $common ]] && candidates+=("$(dirname "$common")/../shared/tools")
  origin=$(git -C "$root" remote get-url origin 2>/dev/null || true)
  origin=${origin#file://}
  [[ -n $origin && -d $origin ]] && candidates+=("$origin/../shared/tools" "$(dirname "$origin")/../shared/tools")
  for dir in "${candidates[@]}"; do
    [[ -x $dir/make-bench-set.sh && -f $dir/sdcscale.py ]] && { (cd "$dir" && pwd); return; }
  done
  return 1
}
if ! tools=$(find_tools) || [[ ! -x $tools/make-bench-set.sh ]]; then
  echo "bench/run.sh: no document generators (make-bench-set.sh, sdcscale.py) found in ../shared/tools" \
       "beside the repository or the one it was cloned from; set SDC_TOOLS to their directory" >&2
  exit 1
fi
extra=()
while (($#)); do
  case $1 in
    --quick) extra+=(--reps 3 --peer-reps 1 --micro-time 0.05); shift ;;
    --reps|--peer-reps|--window) extra+=("$1" "$2"); shift 2 ;;
    *) echo "usage: bench/run.sh [--reps N] [--peer-reps N] [--window KIB] [--quick]" >&2; exit 2 ;;
  esac
done

# What the project itself needs to build (a fresh machine has none of it).
SDC_WITH_BENCH=1 bash "$root/scripts/install-deps.sh"

need=()
command -v sdc2csv >/dev/null || need+=(libstaroffice-tools)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
[[ -f /usr/include/benchmark/benchmark.h ]] || need+=(libbenchmark-dev)
if ((${#need[@]})); then
  echo "== installing ${need[*]}" >&2
  sudo=""; ((EUID == 0)) || sudo=sudo
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi

build=$root/build-bench
echo "== Release build in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSDC_BUILD_BENCH=ON -DSDC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

docs=$(mktemp -d /tmp/sdcbench-docs-XXXXXX)
trap 'rm -rf "$docs"' EXIT
echo "== documents in $docs, made by $tools" >&2
"$tools/make-bench-set.sh" "$docs" >/dev/null
"$build/bin/sdc-bench-multibyte" "$docs/multibyte.sdc"

python3 "$here/measure.py" --build "$build" --docs "$docs" --tools "$tools" --outdir "$here" "${extra[@]}"

