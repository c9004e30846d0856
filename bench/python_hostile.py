#!/usr/bin/python3
"""Peak memory and time of the Python package on crafted documents whose
cost must stay in proportion to their size (bench/tools/make_hostile.cpp),
each read in a process of its own:

    PYTHONPATH=BUILD/lib/python3/dist-packages bench/python_hostile.py --build BUILD [--max-memory 100M]

Prints a Markdown table: the document, its size, and for sdcfilter.open
(...).sheets[i].rows of every sheet and for sdcfilter.read_sheet(...,
sheet=None) the outcome, the wall time and the peak RSS of the process
(the interpreter with numpy and pandas loaded takes about 60 MB by itself).
"""

import argparse
import os
import subprocess
import sys
import tempfile

# (kind, count) for sdc-bench-hostile.
DOCUMENTS = [("style-texts", 1000), ("style-texts", 4000), ("style-texts", 16000),
             ("many-edits", 64000), ("many-sheets", 16000), ("runaway-blocks", 20000), ("huge-table", 2)]

# Run in a child: reads the document one way, then reports its own rusage.
CHILD = """
import resource, sys, time
import pandas, sdcfilter
how, path = sys.argv[1], sys.argv[2]
limit = {"max_memory": sys.argv[3]} if sys.argv[3] else {}
start = time.perf_counter()
try:
    if how == "rows":
        doc = sdcfilter.open(path, **limit)
        cells = sum(len(s.rows) for s in doc.sheets)
    else:
        frames = sdcfilter.read_sheet(path, sheet=None, header=None, **limit)
    outcome = "ok"
except Exception as error:
    outcome = type(error).__name__
wall = time.perf_counter() - start
print(outcome, wall, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def measure(how, path, limit):
    done = subprocess.run([sys.executable, "-c", CHILD, how, path, limit or ""], capture_output=True, text=True,
                          check=True)
    outcome, wall, peak_kib = done.stdout.split()[-3:]
    return outcome, float(wall), int(peak_kib) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the build tree with bin/sdc-bench-hostile")
    parser.add_argument("--max-memory", default=None, help="max_memory for every read (default: the package's)")
    args = parser.parse_args()
    maker = os.path.join(args.build, "bin", "sdc-bench-hostile")
    print("| document | size | rows of every sheet | read_sheet(sheet=None) |")
    print("|---|---:|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        for kind, count in DOCUMENTS:
            path = os.path.join(scratch, f"{kind}-{count}.sdc")
            subprocess.run([maker, kind, path, str(count)], check=True)
            cells = []
            for how in ("rows", "frames"):
                outcome, wall, peak = measure(how, path, args.max_memory)
                cells.append(f"{outcome}, {wall:.2f} s, {peak:.0f} MB")
            on_disk = os.stat(path).st_blocks * 512  # a sparse file's holes take nothing
            print(f"| {kind} {count:,} | {os.path.getsize(path) / 1024:,.0f} KB ({on_disk / 1024:,.0f} KB on disk) "
                  f"| {cells[0]} | {cells[1]} |")


if __name__ == "__main__":
    main()
