"""The exceptions a document that cannot be read raises."""

import errno
import os


def _restore(cls, text, fields):
    """An exception of the package made again from what __reduce__ kept."""
    error = cls.__new__(cls, text)
    Exception.__init__(error, text)
    error.__dict__.update(fields)
    return error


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

    def __str__(self):
        return f"{self.path}: {self.message}"

    # Pickled with its fields, whatever a subclass's constructor takes: a
    # worker of a cluster raises it, the client gets it back.
    def __reduce__(self):
        return (_restore, (type(self), str(self), dict(self.__dict__)))


class NotCalcDocumentError(Error):
    """The file is no StarOffice Calc document (or is empty)."""

    kind = "not_calc_document"


class PasswordProtectedError(Error):
    """The document is password protected."""

    kind = "protected"


class DamagedDocumentError(Error):
    """The document is damaged: cut short, or with broken records."""

    kind = "damaged"


class SheetNotFoundError(Error, KeyError, IndexError):
    """The document has no sheet of that name or number. ``sheets`` holds
    the names of every sheet it has. A KeyError and an IndexError too, as a
    dict or a list says the same."""

    kind = "no_sheet"

    def __init__(self, path, wanted, sheets):
        self.wanted = wanted
        self.sheets = tuple(sheets)
        known = ", ".join(f'"{name}"' for name in self.sheets)
        what = f'no sheet named "{wanted}"' if isinstance(wanted, str) else f"no sheet {wanted}"
        super().__init__(path, f"{what} (the sheets are {known})" if self.sheets else f"{what} (it has none)")


class MemoryLimitError(Error, MemoryError):
    """Reading the document would take more memory than its limit
    (``max_memory``, by default half of the machine's): ``limit`` in bytes."""

    kind = "memory_limit"

    def __init__(self, path, limit):
        self.limit = limit
        super().__init__(path, f"the document needs more memory than the max_memory limit of {limit:,} bytes")


class SkippedFilesWarning(UserWarning):
    """Files a batch left out, since they could not be read: ``skipped``
    holds (path, kind, message) for each, kind as Error.kind has it."""

    def __init__(self, skipped):
        self.skipped = [tuple(entry) for entry in skipped]
        super().__init__(f"left out {len(self.skipped)} file{'s' if len(self.skipped) != 1 else ''} that could not "
                         "be read:\n" + "\n".join(message for _, _, message in self.skipped))

    def __reduce__(self):
        return (type(self), (self.skipped,))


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


def kind_of(error):
    """The kind of a problem, as problem() was given it, from the exception
    it raised."""
    if isinstance(error, Error):
        return error.kind
    if isinstance(error, FileNotFoundError):
        return "not_found"
    if isinstance(error, MemoryError):
        return "out_of_memory"
    return "unreadable" if isinstance(error, OSError) else "error"
