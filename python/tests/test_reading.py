"""Documents read as pandas users read them: values as sdcconv's JSON has
them, typed dates and times, line breaks kept, every source and every error."""

import datetime
import io
import math
import pathlib
import pickle
import shutil
import subprocess
import sys
import warnings

import numpy
import pandas
import pytest

import sdcfilter

HERE = pathlib.Path(__file__).resolve().parent


def as_json_value(value):
    """A Python cell value as sdcconv's JSON writes it."""
    if isinstance(value, datetime.datetime):
        text = value.strftime("%Y-%m-%dT%H:%M:%S")
    elif isinstance(value, datetime.date):
        return value.isoformat()
    elif isinstance(value, datetime.time):
        text = value.strftime("%H:%M:%S")
    elif isinstance(value, datetime.timedelta):  # a time that carries whole days
        day = datetime.time(value.seconds // 3600, value.seconds // 60 % 60, value.seconds % 60, value.microseconds)
        return {"value": as_json_value(day), "days": value.days}
    elif isinstance(value, float):
        return None if not math.isfinite(value) else value
    else:
        return value
    if value.microsecond:
        text += f".{value.microsecond // 1000:03d}".rstrip("0")
    return text


def json_rows(rows):
    """Rows cut after their last value, as the JSON output has them."""
    out = []
    for row in rows:
        row = [as_json_value(v) for v in row]
        while row and row[-1] is None:
            row.pop()
        out.append(row)
    return out


def json_property(value):
    """A property or version value as sdcconv's JSON writes it: dates as ISO
    8601, the editing time as HH:MM:SS."""
    if isinstance(value, datetime.date):  # datetime.datetime too
        return value.isoformat()
    if isinstance(value, datetime.timedelta):
        seconds = int(value.total_seconds())
        return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
    return value


def json_summary(properties, versions):
    return ({key: json_property(value) for key, value in properties.items()},
            [{key: json_property(value) for key, value in version.items()} for version in versions])


def json_values(data):
    """The JSON rows with each formula cell ({"value", "formula"}) as its value; a
    time that carries whole days stays {"value", "days"}."""
    def value(v):
        if not isinstance(v, dict):
            return v
        return {"value": v["value"], "days": v["days"]} if "days" in v else v["value"]
    return [[value(v) for v in row] for row in data]


def all_documents(samples, documents):
    good = [p for p in sorted(documents.glob("*.sdc")) if p.stem not in BROKEN]
    return list(samples) + good


BROKEN = {"foreign-storage", "excel-workbook", "unknown-storage", "huge-length", "no-calc-stream", "no-cells", "no-info-streams",
          "no-style-stream", "protected", "truncated-stream", "too-many-sheets", "cells-outside"}


@pytest.mark.parametrize("cell_formats", [True, False])
def test_documents_hold_what_sdcconv_json_holds(samples, documents, sdcconv_json, cell_formats):
    for path in all_documents(samples, documents):
        expected = sdcconv_json(path, "--cell-formats" if cell_formats else "--no-cell-formats")
        doc = sdcfilter.open(path, cell_formats=cell_formats)
        assert json_summary(doc.properties, doc.versions) == (expected["properties"], expected["versions"]), path
        assert [s.name for s in doc.sheets] == [s["name"] for s in expected["sheets"]], path
        for sheet, want in zip(doc.sheets, expected["sheets"]):
            assert sheet.shape == (want["rows"], want["columns"]), (path, sheet.name)
            assert all(len(row) == want["columns"] for row in sheet.rows), (path, sheet.name)
            assert json_rows(sheet.rows) == json_values(want["data"]), (path, sheet.name)


def test_dates_times_and_line_breaks_come_typed(documents):
    log = sdcfilter.open(documents / "example.sdc").sheet("Log")
    assert log.rows[1][:3] == [datetime.date(1999, 12, 31), datetime.time(4, 5, 6),
                               datetime.datetime(2000, 1, 1, 23, 24, 25)]
    assert "Minutes of the meeting\nPresent: all members\nNext meeting in March" in log.rows[2]

    frame = sdcfilter.read_sheet(documents / "example.sdc", sheet="Log")
    assert list(frame.columns) == ["When", "Start", "Logged", "Remark"]
    assert frame["When"].dtype == numpy.dtype("datetime64[ns]")
    assert frame["Logged"].dtype == numpy.dtype("datetime64[ns]")
    assert frame["When"][0] == pandas.Timestamp("1999-12-31")
    assert frame["Logged"][0] == pandas.Timestamp("2000-01-01 23:24:25")
    assert frame["When"][1:].isna().all()
    assert frame["Start"].dtype == object and frame["Start"][0] == datetime.time(4, 5, 6)
    assert frame["Remark"][1].count("\n") == 2


def number_format_rows(sample, cell_formats):
    """The row of the sample's YYYY-MM-DD and hh:mm:ss formats."""
    rows = sdcfilter.open(sample, cell_formats=cell_formats).sheet("Number Format").rows
    return next(row[1:6] for row in rows if row[0] == "YYYY-MM-DD")


def test_cell_formats_make_numbers_dates_only_when_asked(samples):
    sample = next(p for p in samples if p.name == "cellformats-calc5.sdc")
    # Times of a day and more keep their day (1.1702...: 04:05:06 on day 1).
    assert number_format_rows(sample, True) == [datetime.date(2003, 2, 1), datetime.date(1999, 12, 31), "hh:mm:ss",
                                                datetime.timedelta(days=1, hours=4, minutes=5, seconds=6),
                                                datetime.timedelta(days=1, hours=23, minutes=24, seconds=25)]
    assert number_format_rows(sample, False) == [37653.0, 36525.0, "hh:mm:ss", 1.1702083333333335,
                                                 1.9752893518518517]


def test_read_sheet_picks_sheets_and_types_columns(documents):
    path = documents / "example.sdc"
    budget = sdcfilter.read_sheet(path)
    assert list(budget.columns) == ["Item", "Amount", "Due"]
    # A column of numbers with one text below them holds Python objects.
    assert budget["Amount"].dtype == object
    assert budget["Amount"].tolist()[:3] == [1250.0, 87.35, 1337.35]
    assert budget["Item"][3] != budget["Item"][3]  # empty: NaN
    assert budget["Due"].dtype == numpy.dtype("datetime64[ns]")

    assert sdcfilter.read_sheet(path, sheet=1).equals(sdcfilter.read_sheet(path, sheet="Log"))
    every = sdcfilter.read_sheet(path, sheet=None)
    assert list(every) == ["Budget", "Log", "Empty", "Wide"]
    assert every["Budget"].equals(budget)
    assert every["Empty"].shape == (0, 0)

    numbered = sdcfilter.read_sheet(path, header=None)
    assert list(numbered.columns) == [0, 1, 2] and numbered[0][0] == "Item"
    named = sdcfilter.read_sheet(path, names=["what", "how much", "when"], index_col=0)
    assert named.index.name == "what" and named.loc["Rent", "how much"] == 1250.0

    # The wide sheet's header row has numbers and gaps: whole numbers name
    # columns as ints, gaps as pandas names them.
    wide = sdcfilter.read_sheet(path, sheet="Wide")
    assert list(wide.columns[:2]) == [1, "Unnamed: 1"] and list(wide.columns[-2:]) == [26, 27]
    assert all(dtype == numpy.float64 for dtype in wide.dtypes[:-1])  # empty columns too
    assert wide[27].tolist()[-1] == "AA10" and len(wide) == 9

    with pytest.raises(ValueError, match='no sheet named "Nope" \\(the sheets are "Budget", "Log", "Empty", "Wide"\\)'):
        sdcfilter.read_sheet(path, sheet="Nope")
    with pytest.raises(IndexError, match="no sheet 4"):
        sdcfilter.read_sheet(path, sheet=4)


def test_every_source_reads_the_same(samples, tmp_path):
    path = samples[0]
    data = path.read_bytes()
    expected = sdcfilter.open(path)
    with open(path, "rb") as file:
        from_file = sdcfilter.open(file)
    for doc in (sdcfilter.open(str(path)), sdcfilter.open(data), sdcfilter.open(bytearray(data)),
                sdcfilter.open(io.BytesIO(data)), from_file):
        assert [s.rows for s in doc.sheets] == [s.rows for s in expected.sheets]
        assert doc.properties == expected.properties
    with pytest.raises(TypeError):
        sdcfilter.open(io.StringIO("text"))
    with pytest.raises(TypeError):
        sdcfilter.open(42)


def cut(path, tmp_path, size):
    out = tmp_path / f"cut-{size}-{path.name}"
    out.write_bytes(path.read_bytes()[:size])
    return out


def test_errors_carry_sdcconv_messages(samples, documents, sdcconv, tmp_path):
    text = tmp_path / "notes.sdc"
    text.write_text("just some text\n")
    empty = tmp_path / "empty.sdc"
    empty.write_bytes(b"")
    cases = [
        (documents / "protected.sdc", sdcfilter.PasswordProtectedError, "protected"),
        (documents / "truncated-stream.sdc", sdcfilter.DamagedDocumentError, "damaged"),
        (documents / "huge-length.sdc", sdcfilter.DamagedDocumentError, "damaged"),
        (cut(samples[0], tmp_path, 3000), sdcfilter.DamagedDocumentError, "damaged"),
        (documents / "foreign-storage.sdc", sdcfilter.NotCalcDocumentError, "not_calc_document"),
        (documents / "no-style-stream.sdc", sdcfilter.NotCalcDocumentError, "not_calc_document"),
        (text, sdcfilter.NotCalcDocumentError, "not_calc_document"),
        (empty, sdcfilter.NotCalcDocumentError, "not_calc_document"),
        (documents / "no-cells.sdc", sdcfilter.Error, "no_cells"),
    ]
    for path, error, kind in cases:
        status, _, said = sdcconv(path, "-f", "json")
        assert status == 1
        with pytest.raises(error) as caught:
            sdcfilter.open(path)
        assert isinstance(caught.value, ValueError)
        assert caught.value.kind == kind
        assert caught.value.path == str(path)
        # sdcconv may add how its command line gets past it ("; --salvage ...").
        assert said.startswith(f"sdcconv: {caught.value}"), path
        with pytest.raises(error):
            sdcfilter.read_sheet(path)
    # The same document from bytes is named as such.
    with pytest.raises(sdcfilter.PasswordProtectedError, match="^<bytes>: the document is password protected"):
        sdcfilter.open((documents / "protected.sdc").read_bytes())

    with pytest.raises(FileNotFoundError):
        sdcfilter.open(tmp_path / "missing.sdc")
    with pytest.raises(OSError, match="is a directory"):
        sdcfilter.open(tmp_path)
    with pytest.raises(ValueError, match="unknown character set: klingon"):
        sdcfilter.open(samples[0], encoding="klingon")


def test_encoding_overrides_the_recorded_one(documents):
    recorded = sdcfilter.open(documents / "windows-1252.sdc").sheets[0].rows
    forced = sdcfilter.open(documents / "windows-1252.sdc", encoding="mac-roman").sheets[0].rows
    texts = [(a, b) for ra, rb in zip(recorded, forced) for a, b in zip(ra, rb) if isinstance(a, str)]
    assert any(a != b for a, b in texts)
    assert all(a == b for a, b in texts if a.isascii())


def test_frames_are_the_same_through_pandas_public_constructor(documents, monkeypatch):
    fast = sdcfilter.read_sheet(documents / "example.sdc", sheet=None)
    monkeypatch.delattr(pandas.DataFrame, "_from_arrays")
    plain = sdcfilter.read_sheet(documents / "example.sdc", sheet=None)
    for name, frame in fast.items():
        pandas.testing.assert_frame_equal(frame, plain[name])


def test_properties_are_typed_and_missing_ones_absent(samples, documents):
    doc = sdcfilter.open(documents / "example.sdc")
    assert doc.properties["created"] == datetime.datetime(2002, 11, 4, 9, 30, 15)
    assert doc.properties["editing_time"] == datetime.timedelta(hours=9, minutes=5, seconds=7)
    assert [v["date"] for v in doc.versions] == [datetime.datetime(2002, 11, 4, 9, 30, 15),
                                                 datetime.datetime(2003, 2, 28, 16, 45)]
    untitled = [p for p in samples if sdcfilter.open(p).properties.get("title") is None]
    assert untitled, "some real documents have no title"


def test_a_missing_sheet_is_the_packages_error_listing_the_names(documents):
    path = documents / "example.sdc"
    doc = sdcfilter.open(path)
    listed = '\\(the sheets are "Budget", "Log", "Empty", "Wide"\\)'
    for key, said in [("Nope", 'no sheet named "Nope"'), (4, "no sheet 4"), (-1, "no sheet -1")]:
        with pytest.raises(sdcfilter.SheetNotFoundError, match=f"^{path}: {said} {listed}$") as caught:
            doc.sheet(key)
        error = caught.value
        assert isinstance(error, (KeyError if isinstance(key, str) else IndexError))
        assert (error.path, error.wanted, error.sheets, error.kind) == (str(path), key, ("Budget", "Log", "Empty", "Wide"),
                                                                        "no_sheet")
    assert doc.sheet("Wide") is doc.sheet(3)
    for key in ("Nope", 4):
        with pytest.raises(sdcfilter.SheetNotFoundError, match=listed):
            sdcfilter.read_sheet(path, sheet=key)


def package_exceptions():
    """Every exception and warning class sdcfilter defines, with an instance."""
    made = {
        sdcfilter.Error: sdcfilter.Error("a.sdc", "what is wrong", "other_kind"),
        sdcfilter.SheetNotFoundError: sdcfilter.SheetNotFoundError("a.sdc", "Nope", ["One", "Two"]),
        sdcfilter.MemoryLimitError: sdcfilter.MemoryLimitError("a.sdc", 1 << 20),
        sdcfilter.SalvagedWarning: sdcfilter.SalvagedWarning("a.sdc: converted from a damaged file"),
        sdcfilter._errors.SkippedFilesWarning: sdcfilter._errors.SkippedFilesWarning([("a.sdc", "damaged", "a.sdc: cut")]),
    }
    for cls in [*vars(sdcfilter).values(), *vars(sdcfilter._errors).values()]:
        if isinstance(cls, type) and issubclass(cls, BaseException) and cls.__module__.startswith("sdcfilter") \
                and cls not in made:
            made[cls] = cls("a.sdc", "what is wrong") if issubclass(cls, sdcfilter.Error) else cls("text")
    return made


def test_every_exception_pickles_with_its_fields():
    made = package_exceptions()
    assert {sdcfilter.DamagedDocumentError, sdcfilter.PasswordProtectedError} <= set(made)
    for cls, error in made.items():
        back = pickle.loads(pickle.dumps(error))
        assert type(back) is cls
        assert (str(back), back.args, vars(back)) == (str(error), error.args, vars(error)), cls
    assert pickle.loads(pickle.dumps(made[sdcfilter.Error])).kind == "other_kind"


def test_readme_python_lines_run_on_a_real_document(documents, tmp_path, monkeypatch):
    readme = (HERE.parents[1] / "README.md").read_text()
    block = readme.split("```python\n", 1)[1].split("```", 1)[0]
    assert "read_sheet" in block
    shutil.copy(documents / "example.sdc", tmp_path / "budget.sdc")
    monkeypatch.chdir(tmp_path)
    exec(compile(block, "README.md", "exec"), {})
    assert (tmp_path / "budget.xlsx").stat().st_size > 0


# pandas (and numpy with it) made impossible to import: documents still read.
WITHOUT_PANDAS = """
import sys
class Refuse:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in ("pandas", "numpy"):
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
sys.meta_path.insert(0, Refuse())
import sdcfilter
doc = sdcfilter.open(sys.argv[1])
assert doc.sheets[0].rows[0] == ["Item", "Amount", "Due"], doc.sheets[0].rows[0]
assert "pandas" not in sys.modules and "numpy" not in sys.modules
try:
    sdcfilter.read_sheet(sys.argv[1])
except ModuleNotFoundError as error:
    print(error.name)
"""


def test_pandas_is_needed_only_for_frames(documents):
    done = subprocess.run([sys.executable, "-c", WITHOUT_PANDAS, str(documents / "example.sdc")],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() in ("pandas", "numpy")


def test_what_could_not_be_read_is_warned_of(documents):
    # Sheets past the 65,534 the filter can read: the rest come, with a warning.
    with pytest.warns(sdcfilter.IncompleteDocumentWarning,
                      match="too-many-sheets.sdc: the document has 65540 sheets, and only the first 65534 can be "
                            "read: the last 6 are left out"):
        doc = sdcfilter.open(documents / "too-many-sheets.sdc")
    assert len(doc.sheets) == 65534
    # Cells a damaged count puts outside their sheet are left out, the sheet
    # keeps its size, and the warning names it: in the document and its sheet.
    outside = ('cells-outside.sdc: sheet 1 "Counted": 2 cells lie outside its 1 rows x 2 columns and were left '
               'out \\(the document is damaged\\)')
    with pytest.warns(sdcfilter.IncompleteDocumentWarning, match=outside):
        doc = sdcfilter.open(documents / "cells-outside.sdc")
    assert [sheet.rows for sheet in doc.sheets] == [[[1.0, 2.0]], [[5.0]]]
    with pytest.warns(sdcfilter.IncompleteDocumentWarning, match=outside):
        sdcfilter.read_sheet(documents / "cells-outside.sdc", sheet=0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        sdcfilter.open(documents / "example.sdc")
        sdcfilter.read_sheet(documents / "too-many-sheets.sdc", sheet=0)  # a sheet it can read
        sdcfilter.read_sheet(documents / "cells-outside.sdc", sheet=1)  # the sound sheet beside it
