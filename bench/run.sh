#!/usr/bin/env bash
# The benchmark in one command: builds a Release tree (build-bench/), generates
# the documents in a temporary directory, measures every row in one run and
# writes bench/results.md and bench/scaling.png.
#   bench/run.sh [--reps N] [--peer-reps N] [--window KIB] [--quick]
# --quick: 3 runs per row, 1 of the peer (a first look, not for the README).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tools=${SDC_TOOLS:-$root/../shared/tools}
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
echo "== documents in $docs" >&2
"$tools/make-bench-set.sh" "$docs" >/dev/null
"$build/bin/sdc-bench-multibyte" "$docs/multibyte.sdc"

python3 "$here/measure.py" --build "$build" --docs "$docs" --tools "$tools" --outdir "$here" "${extra[@]}"

# The Python package: into DataFrames, and batches on a local cluster.
PYTHONPATH="$build/lib/python3/dist-packages" /usr/bin/python3 "$here/python_rows.py" --build "$build" --docs "$docs"
