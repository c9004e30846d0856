"""Batches on a dask.distributed cluster of several worker processes on this
machine, with damaged and foreign files among the good ones, and in this
process when there is no cluster to ask."""

import os
import shutil
import subprocess
import sys
import warnings

import pandas
import pytest

distributed = pytest.importorskip("distributed")
import dask

import sdcfilter
import sdcfilter.dask
from sdcfilter.dask import SkippedFilesWarning, convert_all, read_sheets

# Loaded by every worker process, those started again too: a file named
# poison*.sdc kills the worker that converts it, as a file that takes more
# memory than the machine has would.
POISON = """
import os
import sdcfilter

# Loaded more than once in a process: the original kept once.
convert = sdcfilter.__dict__.setdefault("_unpoisoned_convert", sdcfilter._convert_outcomes)

def dies_on_poison(pairs, *arguments, **options):
    if any(os.path.basename(source).startswith("poison") for source, _ in pairs):
        os._exit(1)
    return convert(pairs, *arguments, **options)

sdcfilter._convert_outcomes = dies_on_poison
"""


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    preload = tmp_path_factory.mktemp("preload") / "poison_preload.py"
    preload.write_text(POISON)
    # A task whose worker dies fails at once, not after three workers.
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}), \
            distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                     dashboard_address=":0", preload=[str(preload)]) as cluster, \
            distributed.Client(cluster) as client:
        yield client


@pytest.fixture
def batch(samples, documents, tmp_path):
    """(path, the kind convert_all must report) for a mixed folder of files."""
    files = []
    for copy in ("a", "b"):  # the same names in two folders
        folder = tmp_path / "in" / copy
        folder.mkdir(parents=True)
        for sample in samples:
            shutil.copy(sample, folder / sample.name)
            files.append((folder / sample.name, "ok"))
    broken = tmp_path / "in" / "broken"
    broken.mkdir()
    for sample in samples:
        for size in (2000, len(sample.read_bytes()) // 2):
            cut = broken / f"{sample.stem}-{size}.sdc"
            cut.write_bytes(sample.read_bytes()[:size])
            files.append((cut, "damaged"))
    (broken / "notes.sdc").write_text("not a spreadsheet\n")
    files += [(broken / "notes.sdc", "not_calc_document"),
              (documents / "protected.sdc", "protected"),
              (documents / "truncated-stream.sdc", "damaged"),
              (broken / "missing.sdc", "not_found")]
    return files


@pytest.mark.parametrize("where", ["cluster", "in process"])
def test_convert_all_reports_every_file_and_converts_the_good(client, batch, sdcconv, tmp_path, where):
    paths = [str(p) for p, _ in batch]
    outdir = tmp_path / "out"
    results = convert_all(paths, outdir, format="csv", client=client if where == "cluster" else None)

    assert [r[0] for r in results] == paths
    assert [r[1] for r in results] == [kind for _, kind in batch]
    written = set()
    for (path, kind, message), (source, _) in zip(results, batch):
        if kind == "ok":
            _, expected, _ = sdcconv(source)
            assert open(message, "rb").read() == expected, path
            written.add(message)
        else:
            _, _, said = sdcconv(source, "-o", tmp_path / "probe.csv")
            assert said == f"sdcconv: {path}: {message}\n"
    # Names as sdcconv gives them in a batch: the second of a name gets "-2".
    assert written == {str(p) for p in outdir.iterdir()}
    assert {os.path.basename(p) for p in written} >= {"nimp-calc31.csv", "nimp-calc31-2.csv"}


def test_a_file_that_kills_its_worker_costs_only_its_own_outcome(client, samples, tmp_path):
    # Small files share a task: the poison's kills the worker, and each of
    # its files is tried again alone.
    nimp = next(p for p in samples if p.name == "nimp-calc31.sdc")
    paths = []
    for name in ("a", "b", "poison", "c", "d"):
        paths.append(tmp_path / f"{name}.sdc")
        shutil.copy(nimp, paths[-1])
    results = convert_all(paths, tmp_path / "out", client=client)
    assert [(os.path.basename(path), kind) for path, kind, _ in results] == [
        ("a.sdc", "ok"), ("b.sdc", "ok"), ("poison.sdc", "worker_died"), ("c.sdc", "ok"), ("d.sdc", "ok")]
    assert "KilledWorker" in results[2][2]
    assert sorted(os.listdir(tmp_path / "out")) == ["a.csv", "b.csv", "c.csv", "d.csv"]


def test_read_sheets_is_one_frame_of_every_file(client, samples, tmp_path):
    nimp = next(p for p in samples if p.name == "nimp-calc31.sdc")
    paths = []
    for n in range(4):
        paths.append(tmp_path / f"copy-{n}.sdc")
        shutil.copy(nimp, paths[-1])
    frame = read_sheets(paths, header=None, path_column="file")
    assert frame.npartitions == 4
    got = frame.compute().reset_index(drop=True)
    one = sdcfilter.read_sheet(nimp, header=None)
    expected = pandas.concat([one.assign(file=str(p))[["file", *one.columns]] for p in paths],
                             ignore_index=True)
    pandas.testing.assert_frame_equal(got, expected)


def test_read_sheets_of_other_shapes_has_the_columns_of_all(client, samples, documents):
    # 5 columns (dates, texts, dates, numbers, numbers), then 1 of a text.
    dates, text = documents / "dates.sdc", next(p for p in samples if p.name == "example-calc52.sdc")
    frame = read_sheets([dates, text], header=None, path_column="file")
    got = frame.compute()
    assert list(frame.columns) == list(got.columns) == ["file", 0, 1, 2, 3, 4]
    assert list(frame.dtypes) == list(got.dtypes)
    # Where the files' types differ, objects; a column one file lacks keeps the other's type.
    assert [str(t) for t in got.dtypes] == ["object", "object", "object", "datetime64[ns]", "float64", "float64"]
    assert got.shape == (2, 6)
    mine = sdcfilter.read_sheet(dates, header=None)
    row = got[got["file"] == str(dates)].iloc[0]
    assert row[0] == mine[0][0] and row[2] == mine[2][0] and row[3] == mine[3][0]
    other = got[got["file"] == str(text)].iloc[0]
    assert other[0] == sdcfilter.read_sheet(text, header=None)[0][0] and pandas.isna(other[2])


def test_read_sheets_names_a_bad_file_or_leaves_it_out(client, samples, documents, tmp_path):
    good = next(p for p in samples if p.name == "nimp-calc31.sdc")
    damaged = documents / "truncated-stream.sdc"
    paths = [good, damaged, tmp_path / "missing.sdc"]
    with pytest.raises(sdcfilter.DamagedDocumentError, match=f"^{damaged}: damaged") as caught:
        read_sheets(paths[:2])  # read on the cluster: the error came back pickled
    assert caught.value.path == str(damaged)
    with pytest.warns(SkippedFilesWarning, match="left out 2 files") as warned:
        frame = read_sheets(paths, header=None, errors="skip")
    skipped = warned[0].message.skipped
    assert [(path, kind) for path, kind, _ in skipped] == [(str(damaged), "damaged"),
                                                          (str(paths[2]), "not_found")]
    assert frame.npartitions == 1
    pandas.testing.assert_frame_equal(frame.compute(), sdcfilter.read_sheet(good, header=None))


def test_without_a_client_no_process_starts(samples, tmp_path, monkeypatch):
    monkeypatch.setattr(distributed, "LocalCluster", None)  # a cluster started would fail
    monkeypatch.setattr(distributed, "Client", None)
    paths = [*samples, tmp_path / "missing.sdc"]
    results = convert_all(paths, tmp_path / "out", format="json", workers=3)
    assert [kind for _, kind, _ in results] == ["ok"] * len(samples) + ["not_found"]


# A script as users write one, without `if __name__ == "__main__":`: worker
# processes would import it again and run it again each.
UNGUARDED = """
import sys
import distributed
import sdcfilter.dask
started, cluster = [], distributed.LocalCluster
distributed.LocalCluster = lambda *a, **k: started.append(k) or cluster(*a, **k)
print([kind for _, kind, _ in sdcfilter.dask.convert_all(sys.argv[2:], sys.argv[1])], started)
"""


def test_a_script_without_the_main_guard_converts_and_ends(samples, tmp_path):
    script = tmp_path / "batch.py"
    script.write_text(UNGUARDED)
    done = subprocess.run(["/usr/bin/python3", str(script), str(tmp_path / "out"), *map(str, samples)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == f"{['ok'] * len(samples)} []"
    assert done.stderr == ""
    assert sorted(os.listdir(tmp_path / "out")) == sorted(p.stem + ".csv" for p in samples)
