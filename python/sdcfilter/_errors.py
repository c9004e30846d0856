"""The exceptions a document that cannot be read raises."""

import errno
import os


class Error(ValueError):
    """A document sdcfilter cannot read. ``str()`` is the message sdcconv
    prints for it ("FILE: what is wrong"); ``path``, ``message`` (what is
    wrong, without the file) and ``kind`` (as `sdcfilter.dask.convert_all`
    reports it) say the same in parts."""

    kind = "error"

    def __init__(self, path, message, kind=None):
        super().__init__(f"{path}: {message}")
        self.path = path
        self.message = message
        if kind is not None:
            self.kind = kind


class NotCalcDocumentError(Error):
    """The file is no StarOffice Calc document (or is empty)."""

    kind = "not_calc_document"


class PasswordProtectedError(Error):
    """The document is password protected."""

    kind = "protected"


class DamagedDocumentError(Error):
    """The document is damaged: cut short, or with broken records."""

    kind = "damaged"


_BY_KIND = {cls.kind: cls for cls in (NotCalcDocumentError, PasswordProtectedError, DamagedDocumentError)}


def problem(kind, path, message):
    """The exception for a problem the reader or the converter reported."""
    if kind == "not_found":
        return FileNotFoundError(errno.ENOENT, message, os.fspath(path))
    if kind in ("unreadable", "output"):
        return OSError(f"{path}: {message}")
    if kind == "out_of_memory":
        return MemoryError(f"{path}: {message}")
    return _BY_KIND.get(kind, Error)(path, message, kind)
