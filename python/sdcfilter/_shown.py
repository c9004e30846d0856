"""A sheet as the document shows it (read_sheet(..., as_shown=True)): every
number, date, time and truth value as the text its number format gives it,
by way of the converter's JSON with --as-shown, texts as they are."""

import json
import os
import tempfile

import pandas

from ._errors import MemoryLimitError
from ._frames import _check_header, _labels
from ._memory import memory_limit


def _text(cell):
    if isinstance(cell, dict):
        return cell.get("text", cell.get("value"))
    return cell


def _frame(sheet, header, names, index_col):
    rows = [[_text(c) for c in row] for row in sheet["data"]]
    width = sheet["columns"]
    rows = [row + [None] * (width - len(row)) for row in rows]
    body = rows if header is None else rows[header + 1:]
    headers = rows[header] if header is not None and header < len(rows) else [None] * width
    labels = _labels(headers, header, names)
    columns = [pandas.array([row[i] for row in body], dtype=object) for i in range(width)]
    frame = pandas.DataFrame(dict(zip(range(width), columns)), index=pandas.RangeIndex(len(body)))
    frame.columns = pandas.Index(labels, dtype=object) if labels else pandas.RangeIndex(0)
    if index_col is not None:
        keys = index_col if isinstance(index_col, list) else [index_col]
        frame = frame.set_index([frame.columns[k] if isinstance(k, int) else k for k in keys])
    return frame


def shown_frames(convert, path, header, names, index_col, name, **options):
    """{sheet name: DataFrame of texts} of every sheet; convert(path, output,
    format, **options) writes the converter's JSON. Its text and what it
    becomes (as many bytes again at least) count in max_memory: past it
    MemoryLimitError names the document."""
    _check_header(header)
    limit = memory_limit(options.get("max_memory"))
    with tempfile.TemporaryDirectory(prefix="sdcfilter-shown-") as folder:
        output = os.path.join(folder, "sheets.json")
        convert(path, output, "json", as_shown=True, **options)
        if 2 * os.path.getsize(output) > limit:
            raise MemoryLimitError(name, limit)
        with open(output, encoding="utf-8") as f:
            document = json.load(f)
    return {s["name"]: _frame(s, header, names, index_col) for s in document["sheets"]}
