"""The objects on the sheets as Python records: what sdcconv's JSON says of
each, and the notes it gives of what could not be read."""

import dataclasses
import pickle

import pytest

import sdcfilter


def as_json_object(record):
    """An EmbeddedObject as the JSON output writes it: absent fields left out."""
    out = {key: value for key, value in dataclasses.asdict(record).items() if value is not None}
    out["name"], out["sheet"], out["anchor"] = record.name, record.sheet, record.anchor
    out["size_mm"] = list(record.size_mm)
    if record.chart is not None and not record.chart["notes"]:
        del out["chart"]["notes"]
    return out


def object_documents(samples, documents):
    found = sorted(documents.glob("objects*.sdc"))
    assert len(found) >= 4, "the built documents with objects"
    return found + [p for p in samples if p.name.startswith("chartform")]


def test_objects_are_those_json_describes(samples, documents, sdcconv_json):
    for path in object_documents(samples, documents):
        expected = sdcconv_json(path).get("objects", [])
        doc = sdcfilter.open(path)
        assert [as_json_object(o) for o in doc.objects] == expected, path


def test_a_documents_objects_by_kind_with_what_they_hold(documents):
    doc = sdcfilter.open(documents / "objects.sdc")
    formula, column, bar, shape = doc.objects
    assert (formula.kind, formula.name, formula.sheet, formula.anchor, formula.size_mm) == \
        ("formula", "Object 3", "data1", "B5", (11.04, 4.19))
    assert formula.formula == "x / y TOWARD 2" and formula.chart is None
    assert (column.kind, column.chart["type"], column.chart["range"]) == ("chart", "column", "'data2'!$A$1:$D$3")
    assert (bar.chart["type"], bar.chart["title"], bar.chart["y_axis_title"]) == ("bar", "Sales\n2003", "Amount")
    assert [s["values"] for s in bar.chart["series"]] == \
        ["'data1'!$D$16:$G$16", "'data1'!$D$17:$G$17", "'data1'!$D$18:$G$18"]
    assert (shape.kind, shape.name, shape.sheet) == ("drawing", None, "Table3")
    assert doc.object_notes == []
    assert pickle.loads(pickle.dumps(doc.objects)) == doc.objects
    with pytest.raises(dataclasses.FrozenInstanceError):
        formula.kind = "chart"


def test_what_could_not_be_read_is_said(documents):
    doc = sdcfilter.open(documents / "objects-hostile.sdc")
    assert len(doc.objects) == 10000
    assert [(o.name, o.problem) for o in doc.objects[:4]] == [
        ("Object 7", "the file holds no storage of that name"),
        ("Object 1", "its range lies past the sheet's last column or row"),
        ("Object 2", None), ("Object 3", "its chart settings do not read")]
    assert "its chart type 41 is not known; it was written as a column chart" in doc.objects[2].chart["notes"]
    assert doc.object_notes == ["the document has 55 objects more than the 10000 kept; they were left out",
                                "1 chart range names no chart of the document and was left out"]
    unplaced = sdcfilter.open(documents / "objects-unplaced.sdc")
    assert [o.name for o in unplaced.objects] == ["Object 3"]
    assert any('"Object 1", "Object 2"' in note for note in unplaced.object_notes)
    assert sdcfilter.open(documents / "example.sdc").objects == []
