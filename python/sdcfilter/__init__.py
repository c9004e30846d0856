"""StarOffice Calc spreadsheets (.sdc) into Python and pandas.

    import sdcfilter
    frame = sdcfilter.read_sheet("budget.sdc")              # the first sheet
    frames = sdcfilter.read_sheet("budget.sdc", sheet=None)  # every sheet, by name
    doc = sdcfilter.open("budget.sdc")
    doc.properties.get("title"), [s.name for s in doc.sheets], doc.sheets[0].rows
    [(o.kind, o.sheet, o.anchor) for o in doc.objects]       # charts, formula objects, drawings
    sdcfilter.convert("budget.sdc", "budget.xlsx")            # as sdcconv does (or .ods)

Documents are read without holding the interpreter's lock: threads read
documents side by side. sdcfilter.dask converts and reads batches of files
on a dask.distributed cluster. pandas is needed only for DataFrames.
"""

import os
import threading
import warnings

from . import _location
from ._errors import (DamagedDocumentError, Error, MemoryLimitError, NotCalcDocumentError, PasswordProtectedError,
                      SheetNotFoundError, problem)
from ._memory import memory_limit, within_limit
from ._objects import EmbeddedObject
from ._sources import document_path

__all__ = [
    "open", "read_sheet", "convert", "Document", "Sheet", "EmbeddedObject",
    "Error", "NotCalcDocumentError", "PasswordProtectedError", "DamagedDocumentError", "SheetNotFoundError",
    "MemoryLimitError", "SalvagedWarning", "IncompleteDocumentWarning",
]

_reader = None
_reader_lock = threading.Lock()


def filter_path():
    """The filter library used: $SDCFILTER_PATH, or the one installed beside the package."""
    path = os.environ.get("SDCFILTER_PATH")
    if path:
        return path
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _location.FILTER_FROM_PACKAGE, "libsdcfilter.so"))


def _native_reader():
    global _reader
    with _reader_lock:
        if _reader is None:
            from . import _native
            _reader = _native.Reader(filter_path())
        return _reader


class Sheet:
    """One sheet with cells: ``name``, ``rows`` (lists as long as the sheet is
    wide, of float, str, datetime.date, datetime.time, datetime.datetime or
    None), ``to_pandas()``."""

    def __init__(self, native, document_name):
        self._native = native
        self._document_name = document_name
        self._rows = None

    @property
    def name(self):
        return self._native.name

    @property
    def shape(self):
        """(rows, columns) as the document gives them."""
        return (self._native.row_count, self._native.column_count)

    @property
    def rows(self):
        if self._rows is None:
            with within_limit(self._document_name):
                self._rows = self._native.rows()
        return self._rows

    def to_pandas(self, header=None, names=None, index_col=None):
        """The sheet as a DataFrame; header: the row (from 0) that names the
        columns, None for columns numbered from 0."""
        from ._frames import sheet_frame
        with within_limit(self._document_name):
            return sheet_frame(self._native, header=header, names=names, index_col=index_col)

    def __repr__(self):
        rows, columns = self.shape
        return f"<sdcfilter.Sheet {self.name!r}: {rows} rows x {columns} columns>"


class Document:
    """A document read whole: ``properties`` (a dict with the JSON output's
    keys, holding only those the document has: ``properties.get("title")``;
    dates as datetime.datetime, or datetime.date where the document gives
    no time, the editing time as datetime.timedelta), ``versions`` (dicts of
    "author", "comment" and "date"), ``sheets`` (every sheet, those without
    cells too), ``objects`` (the charts, formula objects and drawings on the
    sheets, as EmbeddedObject records; ``object_notes`` says what of them
    could not be read, as sdcconv's notes do), ``sheet(name or number from 0)``."""

    def __init__(self, native, name):
        self.name = name
        self.properties = native.properties
        self.versions = native.versions
        self.sheets = [Sheet(s, name) for s in native.sheets]
        self.objects = [EmbeddedObject(**record) for record in native.objects]
        self.object_notes = list(native.object_notes)

    def sheet(self, key):
        """The sheet of that name, or that number from 0; SheetNotFoundError
        (a KeyError and an IndexError) lists the names when there is none."""
        if isinstance(key, str):
            for s in self.sheets:
                if s.name == key:
                    return s
        elif isinstance(key, int) and not isinstance(key, bool):
            if 0 <= key < len(self.sheets):
                return self.sheets[key]
        else:
            raise TypeError("a sheet is a name or a number from 0")
        raise SheetNotFoundError(self.name, key, [s.name for s in self.sheets])

    def __repr__(self):
        return f"<sdcfilter.Document {self.name!r}: {len(self.sheets)} sheets>"


def _read(source, sheet, cell_formats, encoding, max_memory):
    if isinstance(sheet, bool) or not (sheet is None or isinstance(sheet, (int, str))):
        raise TypeError("sheet is a name, a number from 0, or None")
    limit = memory_limit(max_memory)
    with document_path(source) as (path, name):
        native, kind, message, sheets = _native_reader().read(path, bool(cell_formats), encoding or "", sheet, limit)
    if native is not None:
        if native.incomplete:
            warnings.warn(f"{name}: " + "\n".join(native.incomplete), IncompleteDocumentWarning, stacklevel=3)
        return native, name
    if kind == "no_sheet":
        raise SheetNotFoundError(name, sheet, sheets)
    if kind == "memory_limit":
        raise MemoryLimitError(name, limit)
    raise problem(kind, name, message)


def open(source, *, cell_formats=True, encoding=None, max_memory=None):
    """Reads a document: a path, bytes or a binary file object. cell_formats:
    numbers with a date or time format come as dates and times; encoding:
    the 8-bit character set of its texts, instead of the one it records.
    max_memory: what the document may hold in memory, its sheets and the
    rows made of them (bytes, or a size such as "2G"; by default half of the
    machine's memory); past it MemoryLimitError."""
    native, name = _read(source, None, cell_formats, encoding, max_memory)
    return Document(native, name)


def read_sheet(source, sheet=0, header=0, names=None, index_col=None, *, cell_formats=True, encoding=None,
               max_memory=None, as_shown=False, locale=None):
    """A sheet as a pandas DataFrame, as pandas.read_excel reads one: sheet a
    name or a number from 0, or None for a dict of every sheet by name;
    header the row that names the columns (None: numbered from 0).
    max_memory: what reading may hold, the document and the frames together
    (bytes, or a size such as "2G"; by default half of the machine's
    memory); past it MemoryLimitError. as_shown: every cell as the text the
    document shows (numbers through their formats, "1,234.57"), in object
    columns; locale: their language, as sdcconv --locale ("fr", "de",
    "document"; English without it)."""
    from ._frames import sheet_frame
    if as_shown:
        return _read_shown(source, sheet, header, names, index_col, encoding, max_memory, locale)
    if locale is not None:
        raise ValueError("locale is for as_shown=True")
    native, name = _read(source, sheet, cell_formats, encoding, max_memory)
    with within_limit(name):
        frames = {s.name: sheet_frame(s, header=header, names=names, index_col=index_col, kept=True)
                  for s in native.sheets}
    if sheet is None:
        return frames
    return next(iter(frames.values()))


def _read_shown(source, sheet, header, names, index_col, encoding, max_memory, locale):
    from ._shown import shown_frames
    if isinstance(sheet, bool) or not (sheet is None or isinstance(sheet, (int, str))):
        raise TypeError("sheet is a name, a number from 0, or None")
    with document_path(source) as (path, name):
        frames = shown_frames(convert, path, header, names, index_col, name, encoding=encoding,
                              max_memory=max_memory, locale=locale)
    if sheet is None:
        return frames
    chosen = list(frames)[sheet] if isinstance(sheet, int) and sheet < len(frames) else sheet
    if chosen not in frames:
        raise SheetNotFoundError(name, sheet, list(frames))
    return frames[chosen]


def _convert_arguments(output, format=None, *, sheet=None, all_sheets=False, delimiter=None, crlf=False,
                       encoding=None, cell_formats=None, salvage=False, max_memory=None, as_shown=False,
                       locale=None):
    arguments = ["-o", os.fspath(output)]
    if format is not None:
        arguments += ["-f", format]
    if sheet is not None:
        if isinstance(sheet, bool) or not isinstance(sheet, (int, str)):
            raise TypeError("sheet is a name or a number from 0")
        arguments += ["--sheet", str(sheet + 1) if isinstance(sheet, int) else sheet]
    if all_sheets:
        arguments.append("--all-sheets")
    if delimiter is not None:
        arguments += ["--delimiter", delimiter]
    if crlf:
        arguments.append("--crlf")
    if encoding is not None:
        arguments += ["--encoding", encoding]
    if cell_formats is not None:
        arguments.append("--cell-formats" if cell_formats else "--no-cell-formats")
    if salvage:
        arguments.append("--salvage")
    if max_memory is not None:
        arguments += ["--max-memory", str(memory_limit(max_memory))]
    if as_shown:
        arguments.append("--as-shown")
    if locale is not None:
        arguments += ["--locale", locale]
    return arguments


def _convert_outcome(source, output, format=None, **options):
    """(kind, the lines sdcconv reports) of one conversion; kind "ok" when it
    converted, "salvaged" when it converted what was left of a damaged file."""
    return _convert_outcomes([(source, output)], format, **options)[0]


def _convert_outcomes(pairs, format=None, **options):
    """_convert_outcome of each (source, output), in one call to the reader."""
    return _native_reader().convert_many(
        [_convert_arguments(output, format, **options) + ["--", os.fspath(source)] for source, output in pairs])


def convert(source, output, format=None, *, sheet=None, all_sheets=False, delimiter=None, crlf=False,
            encoding=None, cell_formats=None, salvage=False, max_memory=None, as_shown=False, locale=None):
    """Converts a document file as sdcconv does: format csv, tsv, json, xlsx,
    ods, info or trace, else from output's extension, else csv. sheet: a name or a
    number from 0 (csv and tsv); all_sheets: every sheet into the folder
    output; salvage: what is left of a damaged file (a warning says what was
    lost); max_memory: what the document may hold (bytes, or a size such as
    "2G"; by default half of the machine's memory), as --max-memory;
    as_shown and locale as --as-shown and --locale. The output appears whole
    or not at all. Returns output."""
    kind, lines = _convert_outcome(source, output, format, sheet=sheet, all_sheets=all_sheets,
                                   delimiter=delimiter, crlf=crlf, encoding=encoding, cell_formats=cell_formats,
                                   salvage=salvage, max_memory=max_memory, as_shown=as_shown, locale=locale)
    if kind == "usage":
        raise ValueError(lines[0])
    if kind == "salvaged":
        warnings.warn(f"{os.fspath(source)}: " + "\n".join(lines), SalvagedWarning, stacklevel=2)
    elif kind == "memory_limit":
        raise MemoryLimitError(os.fspath(source), memory_limit(max_memory))
    elif kind != "ok":
        raise problem(kind, os.fspath(source), "\n".join(lines) or kind)
    return os.fspath(output)


class SalvagedWarning(UserWarning):
    """A document was converted from a damaged file: the output may be incomplete."""


class IncompleteDocumentWarning(UserWarning):
    """Some of a document could not be read, the rest was: cells a damaged
    count puts outside their sheet, or the sheets past the 65,534 that can be
    read; the message says which, as sdcconv's warning does."""
