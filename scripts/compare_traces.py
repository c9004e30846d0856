#!/usr/bin/env python3
"""Runs two builds of sdcconv over the same documents and reports every
difference in what they write: the filter's calls under each set of host
options (-f trace), and the CSV, JSON and info outputs.

    scripts/compare_traces.py OLD NEW [DOCUMENT|FOLDER ...] [--bench FOLDER] [-j N]

OLD and NEW are each a build or install folder (holding bin/sdcconv), a bin
folder, or an sdcconv itself; each finds its own filter beside it. Without
documents it takes every sample (SDC_SAMPLES_DIR, else ../shared/samples
beside the repository), the documents the test suite builds and the fuzz
targets' seed documents (both made by NEW's sdcconv-test-documents), and
copies of each of those under 4 MB cut at 30, 60 and 90 % of their length;
--bench FOLDER (or SDC_BENCH_DOCS) adds the .sdc files there
(bench/run.sh's documents, made by make-bench-set.sh), uncut.

Every document is run with every option set below, by both builds; their
standard output, standard error, exit status and files written must be
byte for byte the same. NEW is also checked on its own: each trace with
texts in runs (--text-calls), every OutText written as the OutChar calls it
stands for, must be the trace without it.

The exit status is 0 when nothing differs, 1 when something does (each
difference is listed with its first differing line), 2 for a usage error.
"""

import argparse
import concurrent.futures
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

# name -> sdcconv arguments. The trace shows the plain calls unless an
# option asks for more; the objects on the sheets (option 118) and the
# character attributes (120) come with --workbook-calls, the number
# formats' sub-formats (117) with --as-shown.
TRACE_SETS = {
    "trace": ["-f", "trace"],
    "trace cell-formats": ["-f", "trace", "--cell-formats"],
    "trace workbook-calls": ["-f", "trace", "--workbook-calls"],
    "trace salvage": ["-f", "trace", "--salvage"],
    "trace text-calls": ["-f", "trace", "--text-calls"],
    "trace as-shown": ["-f", "trace", "--as-shown"],
    "trace everything": ["-f", "trace", "--cell-formats", "--workbook-calls", "--as-shown", "--salvage"],
    "trace everything text-calls": ["-f", "trace", "--cell-formats", "--workbook-calls", "--as-shown", "--salvage",
                                    "--text-calls"],
}
# Outputs into the run's own folder (out/), so that both builds' messages
# name the same paths.
OUTPUT_SETS = {
    "csv all-sheets": ["-f", "csv", "--all-sheets", "-o", "out/"],
    "tsv as-shown all-sheets": ["-f", "tsv", "--as-shown", "--all-sheets", "-o", "out/"],
    "json": ["-f", "json", "-o", "out/"],
    "json as-shown": ["-f", "json", "--as-shown", "-o", "out/"],
    "json no-workbook-calls": ["-f", "json", "--no-workbook-calls", "--no-cell-formats", "-o", "out/"],
    "info": ["-f", "info"],
}
# Each trace with texts in runs, expanded, against the one without.
EXPANDED = {
    "trace text-calls": "trace",
    "trace everything text-calls": "trace everything",
}
CUTS = (30, 60, 90)
CUT_BELOW = 4 << 20

OUT_TEXT = re.compile(rb'^OutText (\d+) "(.*)"$')
ESCAPE = re.compile(rb'\\(x[0-9a-f]{2}|.)')


def sdcconv_of(path):
    for candidate in (os.path.join(path, "bin", "sdcconv"), os.path.join(path, "sdcconv"), path):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    raise SystemExit("compare_traces: no sdcconv in %s (a build folder, a bin folder or the program)" % path)


def sdc_files(folder):
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".sdc"))


def default_documents(new, scratch):
    """The samples, the test suite's documents and the fuzz seeds."""
    found = []
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    samples = os.environ.get("SDC_SAMPLES_DIR") or os.path.join(root, "..", "shared", "samples")
    if os.path.isdir(samples):
        found += sdc_files(samples)
    else:
        print("compare_traces: no samples in %s (set SDC_SAMPLES_DIR)" % samples, file=sys.stderr)
    maker = os.path.join(os.path.dirname(new), "sdcconv-test-documents")
    if os.access(maker, os.X_OK):
        for folder, args in (("documents", []), ("seeds", ["--seeds"])):
            target = os.path.join(scratch, folder)
            subprocess.run([maker] + args + [target], check=True, stdout=subprocess.DEVNULL)
            found += sdc_files(target)
    else:
        print("compare_traces: no %s (a build with the tests makes it): the test documents and seeds are left out"
              % maker, file=sys.stderr)
    return found


def cut_copies(paths, scratch):
    """Copies of the smaller documents cut short, for the damaged paths."""
    folder = os.path.join(scratch, "cut")
    os.makedirs(folder, exist_ok=True)
    cuts = []
    for i, path in enumerate(paths):
        size = os.path.getsize(path)
        if size >= CUT_BELOW:
            continue
        with open(path, "rb") as f:
            data = f.read()
        for percent in CUTS:
            name = "%03d-%s-cut%d.sdc" % (i, os.path.splitext(os.path.basename(path))[0], percent)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data[:size * percent // 100])
            cuts.append(os.path.join(folder, name))
    return cuts


class Run:
    """One build's run of one document with one option set, in its own folder."""

    def __init__(self, sdcconv, document, args, folder):
        os.makedirs(folder)
        self.folder = folder
        with open(os.path.join(folder, "stdout"), "wb") as out, open(os.path.join(folder, "stderr"), "wb") as err:
            self.status = subprocess.run([sdcconv, document] + args, cwd=folder, stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL).returncode

    def files(self):
        """Every file it left, by its path in the run's folder."""
        found = []
        for top, _, names in os.walk(self.folder):
            found += [os.path.relpath(os.path.join(top, n), self.folder) for n in names]
        return sorted(found)

    def path(self, name):
        return os.path.join(self.folder, name)


def first_difference(a, b):
    """(line number, line of a, line of b) of the first lines that differ."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        for number, (la, lb) in enumerate(zip_longest_lines(fa, fb), 1):
            if la != lb:
                return number, la, lb
    return None


def zip_longest_lines(fa, fb):
    while True:
        la, lb = fa.readline(), fb.readline()
        if not la and not lb:
            return
        yield la, lb


def show(line, limit=160):
    if line is None or line == b"":
        return "(end)"
    text = line.rstrip(b"\n").decode("utf-8", "backslashreplace")
    return text if len(text) <= limit else text[:limit] + "..."


def compare_runs(old, new):
    """The differences between two runs, as lines of text."""
    found = []
    if old.status != new.status:
        found.append("exit status %d, now %d" % (old.status, new.status))
    names_old, names_new = old.files(), new.files()
    if names_old != names_new:
        found.append("files %s, now %s" % (sorted(set(names_old) - set(names_new)),
                                             sorted(set(names_new) - set(names_old))))
    for name in sorted(set(names_old) & set(names_new)):
        if not filecmp.cmp(old.path(name), new.path(name), shallow=False):
            at = first_difference(old.path(name), new.path(name))
            found.append("%s differs at line %d:\n      was: %s\n      now: %s" % (name, at[0], show(at[1]),
                                                                                   show(at[2])))
    return found


def expanded_lines(path):
    """The trace's lines, each OutText as the OutChar lines it stands for."""
    with open(path, "rb") as f:
        for line in f:
            match = OUT_TEXT.match(line.rstrip(b"\n"))
            if not match:
                yield line
                continue
            quoted = ESCAPE.sub(lambda m: bytes([int(m.group(1)[1:], 16)]) if len(m.group(1)) == 3 else m.group(1),
                                match.group(2))
            if len(quoted) != int(match.group(1)):
                yield line  # a count that does not match its bytes: shown as it is
                continue
            for byte in quoted:
                yield b"OutChar %d\n" % byte


def compare_expanded(runs_path, plain_path):
    with open(plain_path, "rb") as plain:
        number = 0
        for number, line in enumerate(expanded_lines(runs_path), 1):
            other = plain.readline()
            if line != other:
                return "line %d expanded: %s, without texts in runs: %s" % (number, show(line), show(other))
        rest = plain.readline()
        if rest:
            return "line %d expanded: (end), without texts in runs: %s" % (number + 1, show(rest))
    return None


def check_document(document, builds, scratch, index):
    """Every option set of one document: a list of (document, set, difference)."""
    found = []
    base = os.path.join(scratch, "runs", "%05d" % index)
    try:
        traces = {}
        for name, args in list(TRACE_SETS.items()) + list(OUTPUT_SETS.items()):
            key = name.replace(" ", "-")
            old = Run(builds[0], document, args, os.path.join(base, key, "old"))
            new = Run(builds[1], document, args, os.path.join(base, key, "new"))
            for difference in compare_runs(old, new):
                found.append((document, name, difference))
            shutil.rmtree(old.folder)
            if name in TRACE_SETS:
                traces[name] = new
            else:
                shutil.rmtree(new.folder)
        for runs, plain in EXPANDED.items():
            difference = compare_expanded(traces[runs].path("stdout"), traces[plain].path("stdout"))
            if difference:
                found.append((document, "NEW %s, expanded, against %s" % (runs, plain), difference))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", help="the build before (a build or bin folder, or sdcconv)")
    parser.add_argument("new", help="the build after")
    parser.add_argument("documents", nargs="*", help=".sdc files or folders of them (default: samples, test "
                                                     "documents, fuzz seeds and their cut copies)")
    parser.add_argument("--bench", default=os.environ.get("SDC_BENCH_DOCS"),
                        help="a folder of benchmark documents to add (make-bench-set.sh's)")
    parser.add_argument("-j", "--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--no-cuts", action="store_true", help="leave out the cut copies")
    a = parser.parse_intermixed_args()
    builds = (sdcconv_of(a.old), sdcconv_of(a.new))

    scratch = tempfile.mkdtemp(prefix="compare-traces-")
    try:
        documents = []
        for given in a.documents:
            documents += sdc_files(given) if os.path.isdir(given) else [os.path.abspath(given)]
        if not a.documents:
            documents = default_documents(builds[1], scratch)
        if not a.no_cuts:
            documents += cut_copies(documents, scratch)
        if a.bench:
            documents += sdc_files(a.bench)
        if not documents:
            raise SystemExit("compare_traces: no documents")
        sets = len(TRACE_SETS) + len(OUTPUT_SETS)
        print("%d documents x %d option sets, %s against %s" % (len(documents), sets, builds[1], builds[0]))
        differences = []
        # The largest first, so that they do not finish last alone.
        order = sorted(range(len(documents)), key=lambda i: -os.path.getsize(documents[i]))
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            jobs = [pool.submit(check_document, documents[i], builds, scratch, i) for i in order]
            for job in concurrent.futures.as_completed(jobs):
                differences += job.result()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for document, name, difference in sorted(differences, key=lambda d: (d[0], d[1])):
        print("%s [%s]: %s" % (os.path.basename(document), name, difference))
    if differences:
        print("%d differences in %d documents" % (len(differences), len({d[0] for d in differences})))
        return 1
    print("no differences")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
