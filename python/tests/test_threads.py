"""Documents read on several threads at once, without the interpreter's lock."""

import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import sdcfilter


def content(doc):
    return doc.properties, [(s.name, s.rows) for s in doc.sheets]


def test_threads_read_side_by_side_each_with_its_own_cell_formats(samples):
    # The cell-format setting is the process's: threads that ask for it on
    # and off at the same time must each get what they asked for.
    expected = {(p, f): content(sdcfilter.open(p, cell_formats=f)) for p in samples for f in (True, False)}
    work = [(p, f) for _ in range(6) for (p, f) in expected]
    with ThreadPoolExecutor(max_workers=8) as pool:
        got = list(pool.map(lambda job: content(sdcfilter.open(job[0], cell_formats=job[1])), work))
    for job, result in zip(work, got):
        assert result == expected[job], job


# Run in an interpreter of its own, where no other thread can take the lock
# while a read has let go of it. With a switch interval far longer than the
# run, a thread that holds the lock keeps it until it gives it up itself:
# the ticker can only count while a read has let go of it.
TICKS_DURING_READS = """
import sys, threading, time, sdcfilter
paths = sys.argv[1:]
for path in paths:
    sdcfilter.open(path)  # the module loaded, the files cached
ticks = 0
stop, counting = threading.Event(), threading.Event()

def ticker():
    global ticks
    counting.set()
    while not stop.is_set():
        ticks += 1
        stop.wait(0.0001)

thread = threading.Thread(target=ticker)
thread.start()
counting.wait()
sys.setswitchinterval(1000)
during, reading = 0, 0.0
while reading < 0.3:  # long enough for the ticker to wake up many times over
    for path in paths:
        before, start = ticks, time.perf_counter()
        sdcfilter.open(path)
        reading += time.perf_counter() - start
        during += ticks - before
sys.setswitchinterval(0.005)
stop.set()
thread.join()
print(during)
"""


def test_reading_lets_other_threads_run(samples):
    done = subprocess.run([sys.executable, "-c", TICKS_DURING_READS, *map(str, samples)], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) > 0
