"""Where a document comes from: a path, bytes, or a binary file object."""

import contextlib
import os


@contextlib.contextmanager
def document_path(source):
    """Yields (path the reader opens, name for messages). Bytes and file
    objects are put in an anonymous memory file for the time of the read."""
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        yield path, path
        return
    if isinstance(source, (bytes, bytearray, memoryview)):
        data, name = source, "<bytes>"
    elif hasattr(source, "read"):
        data = source.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("sdcfilter reads binary file objects (open the file with 'rb')")
        name = getattr(source, "name", None)
        name = os.fsdecode(name) if isinstance(name, (str, bytes)) else "<stream>"
    else:
        raise TypeError(f"a document is a path, bytes or a binary file object, not {type(source).__name__}")
    fd = os.memfd_create("sdcfilter-document", os.MFD_CLOEXEC)
    try:
        view = memoryview(data).cast("B")
        while view:
            view = view[os.write(fd, view):]
        yield f"/proc/self/fd/{fd}", name
    finally:
        os.close(fd)
