"""sdcfilter.convert does what sdcconv does, and fails as it fails."""

import zipfile

import pytest

import sdcfilter


@pytest.mark.parametrize("name, options, arguments", [
    ("out.csv", {}, []),
    ("out.txt", {"format": "tsv", "sheet": 1}, ["-f", "tsv", "--sheet", "2"]),
    ("out.csv", {"sheet": "Log", "delimiter": ";", "crlf": True}, ["--sheet", "Log", "-d", ";", "--crlf"]),
    ("out.json", {}, []),
    ("out.json", {"cell_formats": False}, ["--no-cell-formats"]),
    ("out.info", {"format": "info", "encoding": "mac-roman"}, ["-f", "info", "--encoding", "mac-roman"]),
    ("out.trace", {"format": "trace"}, ["-f", "trace"]),
    ("out.xlsx", {}, []),
    ("out.ods", {}, []),
    ("out.bin", {"format": "ods"}, ["-f", "ods"]),
])
def test_outputs_are_sdcconvs(documents, sdcconv, tmp_path, name, options, arguments):
    source = documents / "example.sdc"
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    ours.mkdir(), theirs.mkdir()
    assert sdcfilter.convert(source, ours / name, **options) == str(ours / name)
    status, _, said = sdcconv(source, "-o", theirs / name, *arguments)
    assert status == 0, said
    assert (ours / name).read_bytes() == (theirs / name).read_bytes()


def test_workbooks_and_sheet_folders(documents, sdcconv, tmp_path):
    sdcfilter.convert(documents / "example.sdc", tmp_path / "book.xlsx")
    with zipfile.ZipFile(tmp_path / "book.xlsx") as book:
        assert "xl/worksheets/sheet3.xml" in book.namelist()
    sdcfilter.convert(documents / "example.sdc", tmp_path / "ours", all_sheets=True)
    sdcconv(documents / "example.sdc", "--all-sheets", "-o", tmp_path / "theirs")
    ours = sorted(p.name for p in (tmp_path / "ours").iterdir())
    assert ours == sorted(p.name for p in (tmp_path / "theirs").iterdir()) and len(ours) == 4
    for name in ours:
        assert (tmp_path / "ours" / name).read_bytes() == (tmp_path / "theirs" / name).read_bytes()


def test_workbooks_are_written_side_by_side(samples, sdcconv, tmp_path):
    from concurrent.futures import ThreadPoolExecutor
    jobs = [(sample, tmp_path / f"{n}-{sample.stem}.{kind}") for n in range(3) for sample in samples
            for kind in ("xlsx", "ods")]
    with ThreadPoolExecutor(max_workers=6) as pool:
        list(pool.map(lambda job: sdcfilter.convert(*job), jobs))
    for sample, ours in jobs:
        theirs = tmp_path / ("theirs" + ours.suffix)
        status, _, said = sdcconv(sample, "-o", theirs)
        assert status in (0, 3), said
        assert ours.read_bytes() == theirs.read_bytes(), ours


def test_failures_raise_and_leave_nothing(documents, sdcconv, tmp_path):
    for source, error in [(documents / "truncated-stream.sdc", sdcfilter.DamagedDocumentError),
                          (documents / "protected.sdc", sdcfilter.PasswordProtectedError),
                          (documents / "no-calc-stream.sdc", sdcfilter.NotCalcDocumentError)]:
        for name in ("out.csv", "out.json", "out.xlsx", "out.ods"):
            with pytest.raises(error) as caught:
                sdcfilter.convert(source, tmp_path / name)
            _, _, said = sdcconv(source, "-o", tmp_path / name)
            assert f"sdcconv: {caught.value}\n" == said
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(FileNotFoundError):
        sdcfilter.convert(tmp_path / "missing.sdc", tmp_path / "out.csv")
    with pytest.raises(ValueError, match="--delimiter is for csv and tsv"):
        sdcfilter.convert(documents / "example.sdc", tmp_path / "out.json", delimiter=";")
    with pytest.raises(ValueError, match="unknown format 'pdf'"):
        sdcfilter.convert(documents / "example.sdc", tmp_path / "out", format="pdf")
    with pytest.raises(OSError, match='no sheet named "Nope"'):
        sdcfilter.convert(documents / "example.sdc", tmp_path / "out.csv", sheet="Nope")
    assert list(tmp_path.iterdir()) == []


def test_salvage_converts_what_is_left_with_a_warning(samples, sdcconv, tmp_path):
    sample = next(p for p in samples if p.name == "cellformats-calc5.sdc")
    cut = tmp_path / "cut.sdc"
    data = sample.read_bytes()
    cut.write_bytes(data[: len(data) * 92 // 100])  # the last sectors lost
    with pytest.raises(sdcfilter.DamagedDocumentError, match="--salvage recovers what is left of it"):
        sdcfilter.convert(cut, tmp_path / "refused.csv")
    with pytest.warns(sdcfilter.SalvagedWarning, match="converted from a damaged file"):
        sdcfilter.convert(cut, tmp_path / "ours.csv", salvage=True)
    status, _, said = sdcconv(cut, "--salvage", "-o", tmp_path / "theirs.csv")
    assert status == 3, said
    assert (tmp_path / "ours.csv").read_bytes() == (tmp_path / "theirs.csv").read_bytes()
    assert not (tmp_path / "refused.csv").exists()
