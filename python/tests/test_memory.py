"""What reading a document may hold: the reader's sheets and the Python
values made of them count under one limit, max_memory, so that a small
file cannot take the machine's memory."""

import pytest

import sdcfilter


def test_python_values_count_in_the_limit(documents):
    sparse = documents / "sparse.sdc"  # 4 KB: one cell at the far corner of 32,000 x 256
    doc = sdcfilter.open(sparse, max_memory="16M")  # the reader's sheet is small
    attempts = [lambda: doc.sheets[0].rows, lambda: doc.sheets[0].to_pandas(),
                lambda: sdcfilter.read_sheet(sparse, max_memory="16M"),
                lambda: sdcfilter.open(documents / "large.sdc", max_memory=1 << 20)]  # 80,000 cells
    for attempt in attempts:
        with pytest.raises(sdcfilter.MemoryLimitError, match=r"the document needs more memory than the max_memory "
                                                             r"limit of [0-9,]+ bytes") as caught:
            attempt()
        assert isinstance(caught.value, MemoryError) and caught.value.kind == "memory_limit"
        assert caught.value.path.endswith((str(sparse), "large.sdc"))
    assert caught.value.limit == 1 << 20
    # Within the default limit it is all made.
    assert sdcfilter.read_sheet(sparse, header=None).shape == (32000, 256)
    assert len(sdcfilter.open(sparse).sheets[0].rows) == 32000


def test_a_text_many_cells_share_is_made_once(documents):
    # 76 KB whose 64 texts of 65,000 bytes would take 4 MB as strings of their own.
    path = documents / "shared-texts.sdc"
    texts = [row[0] for row in sdcfilter.open(path, max_memory="2M").sheets[0].rows if row[0] is not None]
    assert len(texts) == 64 and len(texts[0]) == 65000
    assert all(text is texts[0] for text in texts)
    frame = sdcfilter.read_sheet(path, header=None, max_memory="2M")
    assert frame[0].count() == 64 and frame[0][62] is frame[0][0]
    # The texts as shown come through the converter's JSON, a text each.
    with pytest.raises(sdcfilter.MemoryLimitError, match=f"^{path}: "):
        sdcfilter.read_sheet(path, header=None, max_memory="2M", as_shown=True)
    assert sdcfilter.read_sheet(path, header=None, as_shown=True)[0].count() == 64


def test_sheets_kept_whole_hold_only_what_they_need(documents):
    # 1,100 sheets of a number each: each sheet's arrays begin at 12 KB
    # (13 MB for all), and a kept sheet gives back what its cells leave.
    doc = sdcfilter.open(documents / "many-sheets.sdc", max_memory="4M")
    assert len(doc.sheets) == 1100 and doc.sheets[-1].rows == [[1099.0]]


@pytest.mark.parametrize("limit", [0, -1, "lots", "", True, 1.5])
def test_max_memory_is_bytes_or_a_size(documents, limit):
    with pytest.raises(ValueError, match="max_memory|size"):
        sdcfilter.open(documents / "example.sdc", max_memory=limit)
