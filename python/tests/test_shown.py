"""Sheets as the document shows them: read_sheet(..., as_shown=True) gives
object columns of the texts sdcconv --as-shown writes."""

import pandas
import pytest

import sample_files
import sdcfilter


def test_every_cell_is_the_text_the_document_shows():
    path = sample_files.path("cellformats-calc5.sdc")
    frame = sdcfilter.read_sheet(path, sheet="Number Format", header=None, as_shown=True)
    assert all(dtype == object for dtype in frame.dtypes)
    assert frame.iloc[10, 1:3].tolist() == ["1,234.57", "-1,234.57"]
    assert frame.iloc[19, 1] == "1234 4/7"
    assert frame.iloc[28, 1:3].tolist() == ["2/1/03", "12/31/99"]
    assert frame.iloc[33, 4] == "05:06.00"
    assert frame.iloc[10, 0] == "#,##0.00"      # a text stays as it is
    assert pandas.isna(frame.iloc[1, 0])         # an empty cell is NaN
    french = sdcfilter.read_sheet(path, sheet=1, header=None, as_shown=True, locale="document")
    assert french.iloc[10, 1] == "1\u00a0234,57"
    assert french.iloc[31, 1] == "sam."


def test_the_header_names_the_columns_and_a_missing_sheet_is_the_packages_error():
    path = sample_files.path("nimp-calc31.sdc")
    frame = sdcfilter.read_sheet(path, as_shown=True)
    assert list(frame.columns)[:4] == ["A1", "B1", "C1", "1"]
    assert frame.iloc[0, 3:7].tolist() == ["1", "2", "3", "3.1"]
    with pytest.raises(sdcfilter.SheetNotFoundError):
        sdcfilter.read_sheet(path, sheet="nope", as_shown=True)
    with pytest.raises(ValueError):
        sdcfilter.read_sheet(path, as_shown=True, locale="xx")
    with pytest.raises(ValueError):
        sdcfilter.read_sheet(path, locale="fr")
