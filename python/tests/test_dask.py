"""Batches on a dask.distributed cluster of several worker processes on this
machine, with damaged and foreign files among the good ones."""

import os
import shutil

import pandas
import pytest

distributed = pytest.importorskip("distributed")

import sdcfilter
from sdcfilter.dask import convert_all, read_sheets


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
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


def test_convert_all_reports_every_file_and_converts_the_good(client, batch, sdcconv, tmp_path):
    paths = [str(p) for p, _ in batch]
    outdir = tmp_path / "out"
    results = convert_all(paths, outdir, format="csv", client=client)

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


def test_convert_all_makes_its_own_cluster(samples, tmp_path):
    results = convert_all(samples, tmp_path, format="json", workers=2)
    assert [kind for _, kind, _ in results] == ["ok"] * len(samples)
    assert sorted(os.listdir(tmp_path)) == sorted(p.stem + ".json" for p in samples)
