"""How much memory one document may take: what the reader holds of it and
the Python values made of it, under one limit."""

import contextlib

from ._errors import MemoryLimitError

_default = None


def _native():
    from . import _native
    return _native


def memory_limit(max_memory):
    """max_memory in bytes: a number, a size such as "500M" or "2G", or None
    for the default, half of the machine's memory as sdcconv has it."""
    global _default
    if max_memory is None:
        if _default is None:
            _default = _native().default_memory_limit()
        return _default
    if isinstance(max_memory, str):
        max_memory = _native().parse_size(max_memory)
    if isinstance(max_memory, bool) or not isinstance(max_memory, int) or max_memory <= 0:
        raise ValueError(f"max_memory is a number of bytes above 0, or a size such as '2G', not {max_memory!r}")
    return max_memory


@contextlib.contextmanager
def within_limit(name):
    """Turns the reader's word that a document passed its limit into the
    package's error, naming the document."""
    try:
        yield
    except _native().MemoryLimitExceeded as exceeded:
        raise MemoryLimitError(name, exceeded.args[0]) from None
