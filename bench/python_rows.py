#!/usr/bin/python3
"""The Python package's benchmark rows, written to bench/python-results.md:

- medium and wide into a DataFrame with sdcfilter.read_sheet, beside the
  route without the package (sdcconv -f csv into a file, then pandas.read_csv);
- sdcfilter.dask.convert_all on 1,000 copies of the small document at 1, 2,
  4 and 8 worker processes of a local cluster (started before the clock),
  beside sdcconv -j N on the same files (what the machine gives at the time);
  and without a client (threads of this process), on 200 copies and on all.

    PYTHONPATH=BUILD/lib/python3/dist-packages bench/python_rows.py --build BUILD --docs DOCS

DOCS holds small.sdc, medium.sdc and wide.sdc (make-bench-set.sh). Times are
medians of wall time; the read rows run in this process, after one read to
warm it up.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

import pandas

import sdcfilter
from sdcfilter.dask import convert_all


def median_time(run, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def read_rows(sdcconv, docs, reps, scratch):
    rows = []
    for name in ("medium", "wide"):
        path = os.path.join(docs, f"{name}.sdc")
        csv = os.path.join(scratch, f"{name}.csv")
        frame = sdcfilter.read_sheet(path)  # warm: module, filter, page cache

        def by_csv():
            subprocess.run([sdcconv, path, "-q", "-o", csv], check=True)
            return pandas.read_csv(csv)

        assert by_csv().shape == frame.shape, name
        ours = median_time(lambda: sdcfilter.read_sheet(path), reps)
        theirs = median_time(by_csv, reps)
        cells = frame.shape[0] * frame.shape[1]
        rows.append((name, frame.shape, cells, ours, theirs))
    return rows


def batch_rows(sdcconv, docs, copies, worker_counts, reps, scratch):
    import distributed

    inputs = os.path.join(scratch, "copies")
    os.makedirs(inputs)
    small = os.path.join(docs, "small.sdc")
    paths = []
    for n in range(copies):
        paths.append(os.path.join(inputs, f"copy-{n:04d}.sdc"))
        shutil.copy(small, paths[-1])
    rows = []
    for workers in worker_counts:
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
            convert_all(paths[: 4 * workers], os.path.join(scratch, "warm"), client=client)  # the filter loaded
            runs = iter(range(reps))

            def batch():
                results = convert_all(paths, os.path.join(scratch, f"out-{workers}-{next(runs)}"), client=client)
                assert all(kind == "ok" for _, kind, _ in results)

            seconds = median_time(batch, reps)
        # What the machine gives at that moment: sdcconv's own threads on the same files.
        threads = iter(range(reps))
        by_sdcconv = median_time(lambda: subprocess.run(
            [sdcconv, "-q", "-j", str(workers), "-o", os.path.join(scratch, f"sdcconv-{workers}-{next(threads)}", ""),
             *paths], check=True), reps)
        rows.append((workers, seconds, by_sdcconv))
    alone = []
    for count in sorted({min(200, copies), copies}):
        runs = iter(range(reps))

        def batch():
            results = convert_all(paths[:count], os.path.join(scratch, f"alone-{count}-{next(runs)}"))
            assert all(kind == "ok" for _, kind, _ in results)

        alone.append((count, median_time(batch, reps)))
    return rows, alone


def render(read, batch, alone, copies, machine):
    lines = ["# Python package: latest results", "", machine, "",
             "## Into a DataFrame", "",
             "| document | shape | `read_sheet` | `sdcconv -f csv` + `pandas.read_csv` | ratio |",
             "|---|---|---|---|---|"]
    for name, shape, cells, ours, theirs in read:
        lines.append(f"| {name} | {shape[0]} x {shape[1]} | {ours * 1000:.0f} ms "
                     f"({cells / ours / 1e6:.1f} M cells/s) | {theirs * 1000:.0f} ms | {theirs / ours:.1f}x faster |")
    base = batch[0][1] if batch else None
    lines += ["", f"## `convert_all`: {copies} copies of small (1000 x 10) to CSV", "",
              "| workers | wall | files/s | speed-up over 1 | beside it: `sdcconv -j N`, speed-up |",
              "|---|---|---|---|---|"]
    for workers, seconds, threads in batch:
        lines.append(f"| {workers} | {seconds:.2f} s | {copies / seconds:.0f} | {base / seconds:.2f} | "
                     f"{threads:.2f} s, {batch[0][2] / threads:.2f} |")
    lines += ["", "## `convert_all` without a client: copies of small to CSV on threads of this process", "",
              "| files | wall | files/s |", "|---|---|---|"]
    for count, seconds in alone:
        lines.append(f"| {count} | {seconds:.2f} s | {count / seconds:.0f} |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--copies", type=int, default=1000)
    parser.add_argument("--batch-reps", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "python-results.md"))
    args = parser.parse_args()
    sdcconv = os.path.join(args.build, "bin", "sdcconv")
    commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    machine = (f"Written on {time.strftime('%Y-%m-%d %H:%M')} at commit {commit}. {len(os.sched_getaffinity(0))} "
               f"CPUs; load average {os.getloadavg()[0]:.1f} at the start.")
    with tempfile.TemporaryDirectory(prefix="sdcbench-python-") as scratch:
        read = read_rows(sdcconv, args.docs, args.reps, scratch)
        batch, alone = batch_rows(sdcconv, args.docs, args.copies, [int(w) for w in args.workers.split(",")],
                                  args.batch_reps, scratch)
    text = render(read, batch, alone, args.copies, machine)
    with open(args.out, "w") as out:
        out.write(text)
    print(text)


if __name__ == "__main__":
    main()
