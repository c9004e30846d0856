#!/usr/bin/env python3
"""Runs every benchmark row as its own process and writes the tables.

Called by bench/run.sh once the Release tree is built and the documents are
generated. Wall time comes from the clock around each process, CPU time and
peak memory from the process's own rusage (wait4); every figure is the median
of the repeated runs.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


SDCRUN = None  # set by main(): bin/sdcrun of the Release tree
LOADS = []  # the load average at each step of the run


# Documents the fixture builder writes rather than extended real files: the
# peer reads none of them (it prints nothing), so they have no peer row.
# multibyte: 32000 x 26 cells, half of them Shift-JIS texts decoded through iconv.
BUILT_DOCS = {"multibyte"}


def run_once(cmd, stdout_path=None, env=None):
    """One process: (wall s, cpu s, peak KiB, its stdout).

    sdcrun starts the process from its own small image and reports its rusage:
    a child forked straight from this interpreter would count the
    interpreter's pages in its peak."""
    fd, report = tempfile.mkstemp(prefix="sdcbench-usage-")
    os.close(fd)
    try:
        pre = [SDCRUN, report] + (["-o", stdout_path] if stdout_path else [])
        proc = subprocess.run(pre + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        with open(report) as f:
            usage = f.read().split()
    finally:
        os.remove(report)
    if proc.returncode != 0 or len(usage) != 4:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode,
                                                   proc.stderr.decode(errors="replace")[-400:]))
    return float(usage[0]), float(usage[1]), int(usage[2]), proc.stdout.decode()


def clear_outputs(paths):
    """Removes what an earlier run wrote, untimed: every run then writes new
    files, as a first conversion of an archive does (replacing a file costs
    the file system more, and the peer's standard output is never a
    replacement)."""
    for path in paths:
        if os.path.isdir(path):
            for name in os.listdir(path):
                os.remove(os.path.join(path, name))
        elif os.path.exists(path):
            os.remove(path)


def measure(cmd, reps, stdout_path=None, env=None, outputs=()):
    walls, cpus, peaks, works_, text = [], [], [], [], ""
    for _ in range(reps):
        clear_outputs(outputs)
        w, c, p, text = run_once(cmd, stdout_path, env)
        walls.append(w)
        cpus.append(c)
        peaks.append(p)
        if "seconds=" in text:
            works_.append(float(fields(text)["seconds"]))
    return {"wall": statistics.median(walls), "cpu": statistics.median(cpus), "peak": statistics.median(peaks),
            "work": statistics.median(works_) if works_ else None, "walls": walls, "text": text}


def fields(text):
    return dict(part.split("=", 1) for part in text.split() if "=" in part)


def works(cmd):
    try:
        run_once(cmd)
        return True
    except (RuntimeError, OSError):
        return False


def machine():
    model, cores = "?", len(os.sched_getaffinity(0))
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    mem = "?"
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal"):
                mem = "%.1f GiB" % (int(line.split()[1]) / 1048576)
    except OSError:
        pass
    cxx = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    return {"cpu": model, "cores": cores, "memory": mem, "kernel": platform.release(), "load": load(),
            "compiler": cxx[0] if cxx else "?", "commit": commit,
            "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M")}


def load():
    try:
        return open("/proc/loadavg").read().split()[0]
    except OSError:
        return "?"


def ms(seconds):
    return "%.1f" % (seconds * 1000) if seconds < 10 else "%.0f" % (seconds * 1000)


def mib(kib):
    return "%.1f" % (kib / 1024)


def ratio(a, b):
    if b is None or b == 0:
        return "-"
    r = a / b
    return "%.2f" % r if r < 10 else "%.0f" % r


class Bench:
    def __init__(self, args):
        self.a = args
        self.bin = os.path.join(args.build, "bin")
        self.sdcbench = os.path.join(self.bin, "sdcbench")
        self.sdcconv = os.path.join(self.bin, "sdcconv")
        self.tmp = tempfile.mkdtemp(prefix="sdcbench-out-")
        self.formats = []
        self.log = []
        self.workbook_scaling = {}  # format -> [(cells, measured)]

    def say(self, text):
        LOADS.append(load())
        print(text, file=sys.stderr, flush=True)

    def conv_cmd(self, fmt, doc, out):
        return [self.sdcconv, "-q", doc, "-f", fmt, "-o", out]

    def detect_formats(self, probe):
        for fmt in ("csv", "json", "xlsx", "ods"):
            if works(self.conv_cmd(fmt, probe, os.path.join(self.tmp, "probe." + fmt))):
                self.formats.append(fmt)
        self.say("sdcconv formats available: %s" % (", ".join(self.formats) or "none yet"))

    # ---- the main table ------------------------------------------------------
    def main_table(self, docs):
        """Runs the rows round-robin, one repetition of every row at a time,
        so that a burst of other work on the machine spreads over all rows
        instead of spoiling one."""
        w = str(self.a.window)
        plan = []  # (doc name, label, command, stdout file, repetitions)
        for name in docs:
            doc = os.path.join(self.a.docs, name + ".sdc")
            plan.append((name, "floor: stream bytes through the host handle",
                         [self.sdcbench, "floor", doc, "--block", w], None, self.a.reps, None))
            plan.append((name, "filter full pass, counting routines",
                         [self.sdcbench, "pass", doc, "--window", w, "--text-calls", "1"], None, self.a.reps, None))
            plan.append((name, "filter full pass, one OutChar a byte",
                         [self.sdcbench, "pass", doc, "--window", w], None, self.a.reps, None))
            plan.append((name, "filter + host driver, counting sink",
                         [self.sdcbench, "driver", doc, "--window", w, "--text-calls", "1"], None, self.a.reps, None))
            for fmt in ("csv", "json", "xlsx", "ods"):
                out = os.path.join(self.tmp, name + "." + fmt)
                cmd = self.conv_cmd(fmt, doc, out) if fmt in self.formats else None
                plan.append((name, "sdcconv -f " + fmt, cmd, None, self.a.reps, out))
            # every number through its format: the styles, their runs and
            # the number formats read, each cell's text made
            out = os.path.join(self.tmp, name + ".shown.csv")
            cmd = self.conv_cmd("csv", doc, out) + ["--as-shown"] if "csv" in self.formats else None
            plan.append((name, "sdcconv -f csv --as-shown", cmd, None, self.a.reps, out))
            if self.a.peer and name not in BUILT_DOCS:
                peer_out = os.path.join(self.tmp, name + ".peer.csv")
                plan.append((name, "sdc2csv (peer)", [self.a.peer, doc], peer_out, self.a.peer_reps, peer_out))
        runs = [[] for _ in plan]
        for rep in range(max(self.a.reps, self.a.peer_reps)):
            self.say("  round %d of %d" % (rep + 1, max(self.a.reps, self.a.peer_reps)))
            for i, (_, _, cmd, out, reps, written) in enumerate(plan):
                if cmd is not None and rep < reps:
                    clear_outputs([written] if written else [])
                    runs[i].append(run_once(cmd, out))
        results = {}
        for (name, label, cmd, _, _, _), got in zip(plan, runs):
            r = None
            if got:
                works_ = [float(fields(t)["seconds"]) for _, _, _, t in got if "seconds=" in t]
                r = {"wall": statistics.median(g[0] for g in got), "cpu": statistics.median(g[1] for g in got),
                     "peak": statistics.median(g[2] for g in got),
                     "work": statistics.median(works_) if works_ else None, "text": got[-1][3]}
            res = results.setdefault(name, {"rows": []})
            res["rows"].append((label, r))
            if label.startswith("floor"):
                res["floor"] = r
                res["bytes"] = int(fields(r["text"])["bytes"])
            elif label == "filter full pass, counting routines":
                res["cells"] = int(fields(r["text"])["cells"])
                res["pass"] = fields(r["text"])
            elif label.startswith("sdc2csv"):
                res["peer"] = r
        for name, res in results.items():
            # Untimed as a row: the least the pass could cost, measured apart.
            doc = os.path.join(self.a.docs, name + ".sdc")
            alone = [float(fields(run_once([self.sdcbench, "calls", doc, "--window", w, "--text-calls", "1"])[3])
                           ["calls_alone_seconds"])
                     for _ in range(self.a.reps)]
            res["calls_alone"] = statistics.median(alone)
        for name, res in results.items():
            res.setdefault("peer", None)
            self.say("== %s" % name)
            for label, r in res["rows"]:
                if r:
                    self.say("  %-45s %8s ms  %7s MiB" % (label, ms(r["wall"]), mib(r["peak"])))
        return results

    def render_main(self, results):
        lines = []
        for name, res in results.items():
            lines.append("### %s: %d cells, StarCalcDocument %.1f MB\n" % (name, res["cells"], res["bytes"] / 1e6))
            lines.append("| row | wall ms | work ms | CPU ms | peak MiB | ns/cell | x floor | x floor (work) "
                         "| x peer (time) | x peer (memory) |")
            lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
            floor, peer = res["floor"], res["peer"]
            for label, r in res["rows"]:
                if r is None:
                    lines.append("| %s | n/a | | | | | | | | |" % label)
                    continue
                work = r.get("work")
                lines.append("| %s | %s | %s | %s | %s | %.0f | %s | %s | %s | %s |" % (
                    label, ms(r["wall"]), ms(work) if work else "-", ms(r["cpu"]), mib(r["peak"]),
                    r["wall"] * 1e9 / res["cells"], ratio(r["wall"], floor["wall"]),
                    ratio(work, floor.get("work")) if work else "-",
                    ratio(r["wall"], peer["wall"]) if peer else "-",
                    ratio(r["peak"], peer["peak"]) if peer else "-"))
            lines.append("")
        return "\n".join(lines)

    # ---- window sizes -----------------------------------------------------------
    def windows(self, docs):
        lines = ["| document | window KiB | host calls | host reads | host seeks | bytes from host | pass ms (process) | pass ms (work) |",
                 "|---|---:|---:|---:|---:|---:|---:|---:|"]
        for name in docs:
            doc = os.path.join(self.a.docs, name + ".sdc")
            for kib in (2, 16, 64, 256):
                r = measure([self.sdcbench, "pass", doc, "--window", str(kib), "--text-calls", "1"], self.a.reps)
                f = fields(r["text"])
                lines.append("| %s | %d | %s | %s | %s | %.1f MB | %s | %s |" % (
                    name, kib, f["host_calls"], f["host_reads"], f["host_seeks"], int(f["host_bytes"]) / 1e6,
                    ms(r["wall"]), ms(r["work"])))
                self.say("  window %3d KiB %-7s %s" % (kib, name, r["text"].strip()))
        return "\n".join(lines)

    # ---- scaling ------------------------------------------------------------------
    def scaling(self):
        shapes = [(20, 50), (200, 50), (2000, 50), (8000, 50), (16000, 50), (32000, 50)]
        gen = os.path.join(self.a.tools, "sdcscale.py")
        data, lines = [], []
        w = str(self.a.window)
        for rows, cols in shapes:
            doc = os.path.join(self.tmp, "scale-%dx%d.sdc" % (rows, cols))
            subprocess.run([sys.executable, gen, "gen", "--rows", str(rows), "--cols", str(cols), "--quiet",
                            "-o", doc], check=True, stdout=subprocess.DEVNULL)
            cells = rows * cols
            floor = measure([self.sdcbench, "floor", doc, "--block", w], self.a.reps)
            passed = measure([self.sdcbench, "pass", doc, "--window", w, "--text-calls", "1"], self.a.reps)
            conv = None
            if "csv" in self.formats:
                scale_out = os.path.join(self.tmp, "scale.csv")
                conv = measure(self.conv_cmd("csv", doc, scale_out), self.a.reps, outputs=[scale_out])
            for fmt in ("xlsx", "ods"):
                if fmt in self.formats:
                    book = os.path.join(self.tmp, "scale." + fmt)
                    self.workbook_scaling.setdefault(fmt, []).append(
                        (cells, measure(self.conv_cmd(fmt, doc, book), self.a.reps, outputs=[book])))
            data.append((cells, floor, passed, conv))
            self.say("  scaling %8d cells: pass %s ms %s MiB" % (cells, ms(passed["wall"]), mib(passed["peak"])))
            os.remove(doc)
        dat = os.path.join(self.tmp, "scaling.dat")
        with open(dat, "w") as f:
            f.write("# cells floor_ms pass_ms csv_ms floor_mib pass_mib csv_mib\n")
            for cells, floor, passed, conv in data:
                f.write("%d %.3f %.3f %s %.2f %.2f %s\n" % (
                    cells, floor["wall"] * 1e3, passed["wall"] * 1e3, "%.3f" % (conv["wall"] * 1e3) if conv else "NaN",
                    floor["peak"] / 1024, passed["peak"] / 1024, "%.2f" % (conv["peak"] / 1024) if conv else "NaN"))
        lines.append("| cells | floor ms | pass ms | pass ns/cell | sdcconv csv ms | csv ns/cell | floor MiB | pass MiB | csv MiB |")
        lines.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for cells, floor, passed, conv in data:
            lines.append("| %d | %s | %s | %.0f | %s | %s | %s | %s | %s |" % (
                cells, ms(floor["wall"]), ms(passed["wall"]), passed["wall"] * 1e9 / cells,
                ms(conv["wall"]) if conv else "n/a", "%.0f" % (conv["wall"] * 1e9 / cells) if conv else "n/a",
                mib(floor["peak"]), mib(passed["peak"]), mib(conv["peak"]) if conv else "n/a"))
        lines.append("")
        lines.append(self.fit(data))
        lines.append(self.workbook_fit(data))
        self.plot(dat, conv_present=any(d[3] for d in data))
        return "\n".join(lines)

    def workbook_fit(self, data):
        """The workbooks' time and memory against cells, beside CSV's: each
        its line's slope, the memory a cell costs."""
        def slope(points):
            n = len(points)
            mx, my = sum(x for x, _ in points) / n, sum(y for _, y in points) / n
            sxx = sum((x - mx) ** 2 for x, _ in points)
            b = sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0
            return b, my - b * mx
        out = ["| cells | " + " | ".join("%s ms | %s MiB" % (f, f) for f in ("csv", "xlsx", "ods")) + " |",
               "|---:|" + "---:|" * 6]
        books = {fmt: dict(self.workbook_scaling.get(fmt, [])) for fmt in ("xlsx", "ods")}
        for cells, _, _, conv in data:
            row = [conv] + [books[f].get(cells) for f in ("xlsx", "ods")]
            out.append("| %d | %s |" % (cells, " | ".join("%s | %s" % (ms(r["wall"]), mib(r["peak"])) if r else "n/a | n/a"
                                                      for r in row)))
        out.append("")
        csv = [(cells, conv) for cells, _, _, conv in data if conv]
        rows = [("csv", csv)] + [(fmt, self.workbook_scaling.get(fmt, [])) for fmt in ("xlsx", "ods")]
        for fmt, points in rows:
            if len(points) < 2:
                continue
            t, t0 = slope([(c, r["wall"] * 1e9) for c, r in points])
            m, m0 = slope([(c, r["peak"] * 1024.0) for c, r in points])
            out.append("- sdcconv -f %s: time = %.1f ms + %.1f ns x cells; peak memory = %.1f MiB + %.1f bytes x cells"
                       % (fmt, t0 / 1e6, t, m0 / 1048576, m))
        return "\n".join(out)

    # ---- workbooks of many small sheets -------------------------------------------
    def many_sheets(self):
        """Workbooks of 1,000, 4,000 and 16,000 sheets of one cell each: time
        and peak memory per sheet, which stay flat when both are linear."""
        hostile = os.path.join(self.a.build, "bin", "sdc-bench-hostile")
        if not os.path.exists(hostile):
            return "(sdc-bench-hostile was not built)"
        lines = ["| sheets | format | wall ms | peak MiB | us per sheet | KiB per sheet |",
                 "|---:|---|---:|---:|---:|---:|"]
        for count in (1000, 4000, 16000):
            doc = os.path.join(self.tmp, "sheets-%d.sdc" % count)
            subprocess.run([hostile, "many-sheets", doc, str(count)], check=True, stdout=subprocess.DEVNULL)
            for fmt in ("csv", "xlsx", "ods"):
                if fmt not in self.formats:
                    continue
                out = os.path.join(self.tmp, "sheets-%d.%s" % (count, fmt))
                r = measure(self.conv_cmd(fmt, doc, out), self.a.reps, outputs=[out])
                lines.append("| %d | %s | %s | %s | %.1f | %.2f |" % (
                    count, fmt, ms(r["wall"]), mib(r["peak"]), r["wall"] * 1e6 / count, r["peak"] / count))
                self.say("  %d sheets to %s: %s ms %s MiB" % (count, fmt, ms(r["wall"]), mib(r["peak"])))
            os.remove(doc)
        return "\n".join(lines)

    def fit(self, data):
        """Least-squares line through time and memory against cells."""
        def line(xs, ys):
            n = len(xs)
            mx, my = sum(xs) / n, sum(ys) / n
            sxx = sum((x - mx) ** 2 for x in xs)
            sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
            slope = sxy / sxx
            icpt = my - slope * mx
            ss_tot = sum((y - my) ** 2 for y in ys)
            ss_res = sum((y - (icpt + slope * x)) ** 2 for x, y in zip(xs, ys))
            return slope, icpt, 1 - ss_res / ss_tot if ss_tot else 1.0
        xs = [d[0] for d in data]
        out = []
        for label, idx in (("filter pass", 2), ("sdcconv csv", 3)):
            if any(d[idx] is None for d in data):
                continue
            s, i, r2 = line(xs, [d[idx]["wall"] * 1e9 for d in data])
            peaks = [d[idx]["peak"] * 1024.0 for d in data]
            text = "- %s: time = %.1f ms + %.1f ns x cells (R^2 %.4f); " % (label, i / 1e6, s, r2)
            if max(peaks) - min(peaks) < 1048576:
                text += "peak memory constant: %.1f to %.1f MiB" % (min(peaks) / 1048576, max(peaks) / 1048576)
            else:
                ms_, mi, mr2 = line(xs, peaks)
                text += "peak memory = %.1f MiB + %.1f bytes x cells (R^2 %.4f)" % (mi / 1048576, ms_, mr2)
            out.append(text)
        return "\n".join(out)

    def plot(self, dat, conv_present):
        if not shutil.which("gnuplot"):
            self.say("gnuplot missing: no plot")
            return
        png = os.path.join(self.a.outdir, "scaling.png")
        csv_time = ", '' using 1:4 with linespoints lw 2 title 'sdcconv -f csv'" if conv_present else ""
        csv_mem = ", '' using 1:7 with linespoints lw 2 title 'sdcconv -f csv'" if conv_present else ""
        script = """
set terminal pngcairo size 1200,500 font ',10'
set output '%(png)s'
set multiplot layout 1,2 title 'Time and peak memory against cells (median of %(reps)d runs, window %(win)d KiB)'
set key top left
set grid
set xlabel 'cells (millions)'
set ylabel 'wall time (ms)'
set title 'time'
plot '%(dat)s' using ($1/1e6):3 with linespoints lw 2 title 'filter full pass', \\
     '' using ($1/1e6):2 with linespoints lw 2 title 'floor (stream bytes)'%(ct)s
set ylabel 'peak RSS (MiB)'
set title 'memory'
set yrange [0:*]
plot '%(dat)s' using ($1/1e6):6 with linespoints lw 2 title 'filter full pass', \\
     '' using ($1/1e6):5 with linespoints lw 2 title 'floor (stream bytes)'%(cm)s
unset multiplot
""" % {"png": png, "dat": dat, "reps": self.a.reps, "win": self.a.window,
       "ct": csv_time.replace("using 1:4", "using ($1/1e6):4"), "cm": csv_mem.replace("using 1:7", "using ($1/1e6):7")}
        subprocess.run(["gnuplot"], input=script, text=True, check=True)

    # ---- parallel conversion ---------------------------------------------------------
    def parallel(self, probe):
        """sdcconv -j N over 100 copies of one document, when the converter has -j."""
        if "csv" not in self.formats:
            return "sdcconv has no CSV output yet: not measured."
        files_dir = os.path.join(self.tmp, "copies")
        os.makedirs(files_dir, exist_ok=True)
        files = []
        for i in range(100):
            path = os.path.join(files_dir, "copy%03d.sdc" % i)
            shutil.copyfile(probe, path)
            files.append(path)
        outdir = os.path.join(self.tmp, "copies-out")
        os.makedirs(outdir, exist_ok=True)
        base = [self.sdcconv, "-q", "-f", "csv", "-o", outdir + "/"]
        if not works(base + ["-j", "1"] + files):
            return "sdcconv has no -j yet (or takes several files differently): not measured."
        cores = len(os.sched_getaffinity(0))
        ns = [n for n in (1, 2, 4, 8, 16, 32) if n <= cores] + ([cores] if cores not in (1, 2, 4, 8, 16, 32) else [])
        lines = ["| -j | wall ms | CPU ms | peak MiB | speed-up | per core | N processes ms | their speed-up |",
                 "|---:|---:|---:|---:|---:|---:|---:|---:|"]
        one = one_procs = None
        for n in sorted(set(ns)):
            r = measure(base + ["-j", str(n)] + files, self.a.reps, outputs=[outdir])
            procs = self.processes_at_once(n, files, outdir)
            one = one or r["wall"]
            one_procs = one_procs or procs
            lines.append("| %d | %s | %s | %s | %.2f | %.2f | %s | %.2f |" % (
                n, ms(r["wall"]), ms(r["cpu"]), mib(r["peak"]), one / r["wall"], one / r["wall"] / n, ms(procs),
                one_procs / procs))
            self.say("  -j %2d: %s ms; %2d processes: %s ms" % (n, ms(r["wall"]), n, ms(procs)))
        return "\n".join(lines)

    def parallel_large(self, doc):
        """sdcconv -j N against N separate processes on 4 x N copies of a large
        document, four for each worker: what one process's threads lose to
        sharing an address space (its large blocks mapped and unmapped, the
        page faults they hold up) beside processes that share nothing."""
        if "csv" not in self.formats:
            return "sdcconv has no CSV output yet: not measured."
        files_dir = os.path.join(self.tmp, "large-copies")
        os.makedirs(files_dir, exist_ok=True)
        outdir = os.path.join(self.tmp, "large-copies-out")
        os.makedirs(outdir, exist_ok=True)
        cores = len(os.sched_getaffinity(0))
        lines = ["| -j | documents | wall ms | CPU ms | N processes ms | -j N against N processes |",
                 "|---:|---:|---:|---:|---:|---:|"]
        for n in sorted(set(k for k in (1, 4, 8, cores) if k <= cores)):
            files = []
            for i in range(4 * n):
                path = os.path.join(files_dir, "large%03d.sdc" % i)
                if not os.path.exists(path):
                    try:
                        os.link(doc, path)  # the same bytes under another name: 60 copies of 11 MB cost nothing
                    except OSError:
                        shutil.copyfile(doc, path)
                files.append(path)
            # JSON: one thread per document either way (a large sheet's CSV
            # is shared out to helper threads when documents are fewer than cores).
            r = measure([self.sdcconv, "-q", "-f", "json", "-o", outdir + "/", "-j", str(n)] + files, self.a.reps,
                        outputs=[outdir])
            procs = self.processes_at_once(n, files, outdir, fmt="json")
            lines.append("| %d | %d | %s | %s | %s | %.2f |" % (n, len(files), ms(r["wall"]), ms(r["cpu"]), ms(procs),
                                                                procs / r["wall"]))
            self.say("  -j %2d on %d large: %s ms; %2d processes: %s ms" % (n, len(files), ms(r["wall"]), n, ms(procs)))
        return "\n".join(lines)

    def processes_at_once(self, n, files, outdir, fmt="csv"):
        """The machine's own scaling for the same work: n sdcconv processes
        started together, each converting its share of the files with -j 1;
        wall time from the first start to the last exit, median of the runs."""
        shares = [files[i::n] for i in range(n)]
        walls = []
        for _ in range(self.a.reps):
            clear_outputs([outdir])
            start = time.perf_counter()
            procs = [subprocess.Popen([self.sdcconv, "-q", "-f", fmt, "-o", outdir + "/", "-j", "1"] + share)
                     for share in shares]
            if any(p.wait() != 0 for p in procs):
                raise RuntimeError("sdcconv failed in the process study")
            walls.append(time.perf_counter() - start)
        return statistics.median(walls)

    # ---- microbenchmarks ---------------------------------------------------------------
    def micro(self):
        exe = os.path.join(self.bin, "sdcmicro")
        res = subprocess.run([exe, "--benchmark_format=json", "--benchmark_min_time=%s" % self.a.micro_time,
                              "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                             capture_output=True, text=True, check=True)
        report = json.loads(res.stdout)
        lines = ["| benchmark | ns per item | items/s | note |", "|---|---:|---:|---|"]
        for b in report["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            ips = b.get("items_per_second")
            per = 1e9 / ips if ips else None
            note = b.get("label", "")
            if "calls_per_cell" in b:
                note = (note + " " if note else "") + "%.1f output calls per cell" % b["calls_per_cell"]
            if "bytes_per_second" in b and not ips:
                note = (note + " " if note else "") + "%.0f MB/s" % (b["bytes_per_second"] / 1e6)
            if "bytes_per_second" in b and b["run_name"].startswith("BM_ReadStream"):
                per = 1e9 / b["bytes_per_second"]
                ips = b["bytes_per_second"]
                note = (note + ", " if note else "") + "per byte"
            lines.append("| %s | %s | %s | %s |" % (b["run_name"], "%.2f" % per if per else "-",
                                                   "%.0f M" % (ips / 1e6) if ips else "-", note))
        return "\n".join(lines)


def targets(results):
    out = []
    for name in ("medium", "wide"):
        if name not in results:
            continue
        res = results[name]
        rows = dict(res["rows"])
        floor, peer = res["floor"], res["peer"]
        p = rows["filter full pass, counting routines"]
        whole, alone = p["wall"] / floor["wall"], p["work"] / floor["work"]
        out.append("- %s: filter full pass %.2f x floor as whole processes, %.2f x the floor's work alone (%.1f ms "
                   "against %.1f ms; target at most 3)%s" % (
                       name, whole, alone, p["work"] * 1e3, floor["work"] * 1e3,
                       "" if max(whole, alone) <= 3 else " - NOT MET"))
        f = fields(p["text"])
        if res.get("calls_alone"):
            calls = res["calls_alone"]
            out.append("  - of the pass's %.1f ms of work, %.1f ms (%.1f x the floor's work) are its %s output "
                       "calls alone, made into the counting routines with nothing read or decoded" % (
                           p["work"] * 1e3, calls * 1e3, calls / floor["work"], "{:,}".format(int(f["calls"]))))
        csv = rows.get("sdcconv -f csv")
        cells = res["cells"]
        out.append("- %s: per cell, the pass %.1f ns of work (%.1f ns as a whole process)%s" % (
            name, p["work"] * 1e9 / cells, p["wall"] * 1e9 / cells,
            ", sdcconv -f csv %.1f ns as a whole process" % (csv["wall"] * 1e9 / cells) if csv else ""))
        if csv:
            r = csv["wall"] / p["wall"]
            out.append("- %s: sdcconv -f csv %.2f x the filter full pass, both as whole processes (target at most "
                       "1.5)%s" % (name, r, "" if r <= 1.5 else " - NOT MET"))
        shown = rows.get("sdcconv -f csv --as-shown")
        if csv and shown:
            r, c = shown["wall"] / csv["wall"], shown["cpu"] / csv["cpu"]
            out.append("- %s: sdcconv -f csv --as-shown %.2f x the plain CSV's time (%.2f x its CPU time; target at "
                       "most 2)%s" % (name, r, c, "" if r <= 2 else " - NOT MET"))
        js = rows.get("sdcconv -f json")
        for fmt in ("xlsx", "ods"):
            book = rows.get("sdcconv -f " + fmt)
            if csv and book:
                r, m = book["wall"] / csv["wall"], book["peak"] / csv["peak"]
                out.append("- %s: sdcconv -f %s %.2f x the CSV's time (target at most 3), %.2f x its peak memory%s" % (
                    name, fmt, r, m, "" if r <= 3 else " - NOT MET"))
        if csv and peer:
            speed, mem = peer["wall"] / csv["wall"], peer["peak"] / csv["peak"]
            out.append("- %s: sdcconv -f csv %.0f x faster than sdc2csv (target 100), %.0f x less peak memory (target 20)%s"
                       % (name, speed, mem, "" if speed >= 100 and mem >= 20 else " - NOT MET"))
        else:
            out.append("- %s: sdcconv -f csv against sdc2csv: not measured (%s)" % (
                name, "no CSV output yet" if not csv else "the peer was not run"))
        if csv and js:
            r = max(csv["wall"], js["wall"]) / min(csv["wall"], js["wall"])
            out.append("- %s: CSV and JSON within %.2f x of each other (target 1.5)%s" % (
                name, r, "" if r <= 1.5 else " - NOT MET"))
    mb, med = results.get("multibyte"), results.get("medium")
    if mb and med:
        a, b = dict(mb["rows"]).get("sdcconv -f csv"), dict(med["rows"]).get("sdcconv -f csv")
        if a and b:
            out.append("- multibyte: sdcconv -f csv takes %.2f x the time of medium's (as many cells, its texts "
                       "in Shift-JIS through iconv)" % (a["wall"] / b["wall"]))
    return "\n".join(out)


def python_rows(a):
    """The Python package's rows (python_rows.py), in the same run: their
    tables, one heading level down, or None when the package was not built."""
    package = os.path.join(a.build, "lib", "python3", "dist-packages")
    if not os.path.isdir(os.path.join(package, "sdcfilter")):
        print("the Python package was not built: no Python rows", file=sys.stderr)
        return None
    out = os.path.join(a.outdir, "python-results.md")
    env = dict(os.environ, PYTHONPATH=package)
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench", "python_rows.py"), "--build", a.build,
                    "--docs", a.docs, "--out", out, "--reps", str(a.reps)], check=True, env=env, stdout=subprocess.DEVNULL)
    lines = open(out).read().split("\n")[1:]  # its own title goes
    return "\n".join(("#" + line if line.startswith("#") else line) for line in lines)


def update_readme(path, md):
    """Puts the latest results, one heading level down, between the README's markers."""
    begin, end = "<!-- latest results: written by measure.py -->", "<!-- end of latest results -->"
    try:
        text = open(path).read()
    except OSError:
        return
    if begin not in text or end not in text:
        return
    lines = "\n".join(md).split("\n")
    body = "\n".join(("#" + line if line.startswith("#") else line) for line in lines)
    body = body.replace("# Benchmark results", "# Latest results", 1)
    head, rest = text.split(begin, 1)
    tail = rest.split(end, 1)[1]
    with open(path, "w") as f:
        f.write(head + begin + "\n" + body + "\n" + end + tail)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True)
    ap.add_argument("--docs", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--outdir", required=True)
    ap.add_argument("--window", type=int, default=64, help="reader window in KiB for the table")
    ap.add_argument("--reps", type=int, default=7)
    ap.add_argument("--peer-reps", type=int, default=3)
    ap.add_argument("--micro-time", default="0.2")
    ap.add_argument("--peer", default=shutil.which("sdc2csv"))
    ap.add_argument("--docs-list", default="small,medium,wide,multibyte")
    a = ap.parse_args()

    global SDCRUN
    SDCRUN = os.path.join(a.build, "bin", "sdcrun")
    b = Bench(a)
    docs = a.docs_list.split(",")
    probe = os.path.join(a.docs, docs[0] + ".sdc")
    b.detect_formats(probe)
    m = machine()
    b.say("== microbenchmarks")
    micro = b.micro()
    results = b.main_table(docs)
    main_md = b.render_main(results)
    print(main_md)
    b.say("== window sizes")
    win = b.windows([d for d in docs if d != "small" and d not in BUILT_DOCS])
    b.say("== scaling")
    scale = b.scaling()
    b.say("== workbooks of many sheets")
    sheets = b.many_sheets()
    b.say("== parallel conversion")
    par = b.parallel(probe)
    large = "medium" if "medium" in docs else docs[-1]
    par_large = b.parallel_large(os.path.join(a.docs, large + ".sdc"))
    goals = targets(results)
    print(goals)
    b.say("== Python package")
    python_md = python_rows(a)

    md = []
    md.append("# Benchmark results\n")
    md.append("Written by bench/run.sh on %s at commit %s.\n" % (m["date"], m["commit"]))
    md.append("Machine: %s, %s CPUs to run on, %s RAM, Linux %s, %s. Load average when the run began: %s; at its end: %s; "
              "from %s to %s at its steps (other work on the machine slows every row alike, the peer's included).\n"
              % (m["cpu"], m["cores"], m["memory"], m["kernel"], m["compiler"], m["load"], load(),
                 min(LOADS, key=float, default="?"), max(LOADS, key=float, default="?")))
    md.append("Every figure is the median of %d runs (the peer: %d); each run is one process, timed from start to "
              "exit, with CPU time and peak RSS from its rusage; work ms is the time of the work itself, without "
              "process start and library loading, where the row's program reports it. Reader window %d KiB for every "
              "row but the window study. x floor and x peer are ratios of wall time (and of peak memory), x floor "
              "(work) of the work alone: below 1 is faster or smaller.\n"
              % (a.reps, a.peer_reps, a.window))
    md.append("## Documents\n")
    md.append(main_md)
    md.append("## Targets\n")
    md.append(goals + "\n")
    md.append("## Reader window (host option 112), filter full pass\n")
    md.append(win + "\n")
    md.append("## Scaling\n")
    md.append("![time and memory against cells](scaling.png)\n")
    md.append(scale + "\n")
    md.append("## Workbooks of many sheets: one cell each (sdc-bench-hostile many-sheets)\n")
    md.append(sheets + "\n")
    md.append("## Parallel conversion: sdcconv -j N, 100 copies of %s\n" % os.path.basename(probe))
    md.append("Outputs are written anew, all into one directory under the temporary directory. Beside each -j N: N "
              "separate sdcconv processes started together, each converting its share with -j 1, which shows "
              "how far this machine itself runs N conversions at once as fast as one.\n")
    md.append(par + "\n")
    md.append("## Parallel conversion of large documents: sdcconv -j N, 4 x N copies of %s\n" % large)
    md.append("JSON (one thread per document). Beside each -j N: N separate sdcconv processes started together, "
              "each converting its four with -j 1; the last column is their time over that of -j N (1 or more: "
              "the threads of one process lose nothing to sharing it).\n")
    md.append(par_large + "\n")
    md.append("## Microbenchmarks (bin/sdcmicro, median of 3)\n")
    md.append(micro + "\n")
    if python_md:
        md.append("## Python package (bench/python_rows.py, also in python-results.md)\n")
        md.append(python_md)
    with open(os.path.join(a.outdir, "results.md"), "w") as f:
        f.write("\n".join(md))
    update_readme(os.path.join(a.outdir, "README.md"), md)
    shutil.rmtree(b.tmp, ignore_errors=True)
    b.say("wrote %s" % os.path.join(a.outdir, "results.md"))


if __name__ == "__main__":
    main()
