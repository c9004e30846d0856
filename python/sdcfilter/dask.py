"""Batches of .sdc files, on a dask.distributed cluster or in this process.

    from sdcfilter.dask import convert_all, read_sheets
    results = convert_all(paths, "out/", format="csv")          # on threads of this process
    results = convert_all(paths, "out/", client=Client("tcp://scheduler:8786"))
    frame = read_sheets(paths, sheet=0)                         # a dask DataFrame

Every machine of the cluster needs the same install of sdcfilter, and sees
the inputs and the output folder under the same paths (a shared file system).
"""

import os
import warnings
from concurrent.futures import ThreadPoolExecutor

import sdcfilter
from . import _native
from ._errors import SkippedFilesWarning, kind_of

__all__ = ["convert_all", "read_sheets", "SkippedFilesWarning"]

# A task holds files of about this much input together, at most this many:
# a task costs the cluster several milliseconds, as much as converting a
# megabyte, so that a batch is best cut into as many tasks as there are
# workers (200 small files at 8 workers: 0.19 s so, 0.34 s in four tasks a
# worker), and a large one into tasks of 8 MiB, several a worker. A larger
# file is a task of its own.
_TASK_BYTES = 8 << 20
_LEAST_TASK_BYTES = 1 << 20
_MOST_PER_TASK = 128


def _size(path):
    try:
        return os.stat(path).st_size
    except (OSError, ValueError):
        return 0  # the conversion says what is wrong with it


def _tasks(items, sizes, workers, least=_LEAST_TASK_BYTES):
    """The items grouped, in order, into tasks of about the same input."""
    target = min(_TASK_BYTES, max(least, sum(sizes) // max(1, workers)))
    tasks, current, held = [], [], 0
    for item, size in zip(items, sizes):
        if current and (held + size > target or len(current) >= _MOST_PER_TASK):
            tasks.append(current)
            current, held = [], 0
        current.append(item)
        held += size
    if current:
        tasks.append(current)
    return tasks


def _worker_memory_share():
    """Half of the memory limit of the dask worker this runs on, shared
    among its threads; None outside a worker or without a limit."""
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        return None
    manager, state = getattr(worker, "memory_manager", worker), getattr(worker, "state", worker)
    limit = getattr(manager, "memory_limit", None)
    if not limit:
        return None
    return max(1, int(limit) // 2 // max(1, getattr(state, "nthreads", 1)))


def _convert_files(pairs, format, options):
    """One conversion per (path, output); never raises. On a worker, a
    document may hold at most half of the worker's memory limit (shared
    among its threads) unless max_memory says otherwise, so that a hostile
    file fails alone instead of having its worker killed."""
    if options.get("max_memory") is None:
        share = _worker_memory_share()
        if share:
            options = dict(options, max_memory=share)
    try:
        outcomes = sdcfilter._convert_outcomes(pairs, format, **options)
    except Exception as error:  # a bad option, or the package missing on the worker
        return [(path, "error", f"{type(error).__name__}: {error}") for path, _ in pairs]
    return [(path, kind, output if kind == "ok" else "\n".join(lines))
            for (path, output), (kind, lines) in zip(pairs, outcomes)]


def _convert_here(items, sizes, format, options, threads):
    """Converts on threads of this process (the reader lets go of the
    interpreter's lock): each document may hold its share of the default
    memory limit."""
    if options.get("max_memory") is None:
        options = dict(options, max_memory=max(1, _native.default_memory_limit() // threads))
    tasks = _tasks(items, sizes, 4 * threads, least=0)  # a task costs nothing here: more of them, evenly busy
    with ThreadPoolExecutor(max_workers=threads) as pool:
        done = list(pool.map(lambda task: _convert_files([pair for _, pair in task], format, options), tasks))
    return {index: outcome for task, outcomes in zip(tasks, done) for (index, _), outcome in zip(task, outcomes)}


def _convert_on(client, items, sizes, format, options):
    """Converts as tasks of the client's cluster. A task that fails whole
    (its worker died on one of its files) is tried again file by file, so
    that each file gets its own outcome and a hostile one only its own; a
    file whose task alone failed too (perhaps beside a hostile one on the
    same worker) is tried once more, by itself on the cluster."""
    from distributed import as_completed

    workers = len(client.scheduler_info().get("workers", {})) or 1
    tasks = _tasks(items, sizes, workers)
    futures = client.map(_convert_files, [[pair for _, pair in task] for task in tasks], format=format,
                         options=options, pure=False)
    task_of = {future.key: task for future, task in zip(futures, tasks)}
    pending = as_completed(futures)
    done, failed = {}, []
    for future in pending:
        task = task_of.pop(future.key)
        if future.status == "finished":
            done.update((index, outcome) for (index, _), outcome in zip(task, future.result()))
        elif len(task) > 1:
            for item in task:
                alone = client.submit(_convert_files, [item[1]], format, options, pure=False)
                task_of[alone.key] = [item]
                pending.add(alone)
        else:
            failed.append(task[0])
    for index, (path, output) in sorted(failed):
        alone = client.submit(_convert_files, [(path, output)], format, options, pure=False)
        try:
            done[index] = alone.result()[0]
        except Exception as error:  # the worker died again, on this file alone
            done[index] = (path, "worker_died", "the worker converting it died or failed "
                                                f"({type(error).__name__}: {error})")
    return done


def convert_all(paths, outdir, format="csv", client=None, *, workers=None, **options):
    """Converts every file into outdir, as tasks on the client's
    dask.distributed cluster, or without one on `workers` threads of this
    process (by default one per CPU it may use, within a cgroup's quota). options are those of
    sdcfilter.convert (sheet, delimiter, crlf, encoding, cell_formats,
    salvage, max_memory).

    Without a client no process is started: the reader lets go of the
    interpreter's lock, so threads convert side by side as processes would,
    without a cluster's start (seconds for a process a CPU) and from any
    script, with `if __name__ == "__main__":` or without. Each document may
    hold its share of the default memory limit unless max_memory says
    otherwise. On a cluster, files are grouped into tasks by size, the
    files of a task that fails whole are tried again one by one, and a
    document may hold half of its worker's memory limit (shared among the
    worker's threads) unless max_memory says otherwise.

    Output files are named as ``sdcconv FILES -f FORMAT -o OUTDIR/`` names
    them. Returns, in the order of paths, (path, kind, message) for every
    file: kind "ok" with the output file as message; "salvaged" (with
    salvage=True) when it came from a damaged file, with sdcconv's lines on
    what was lost; the kind of error (as sdcfilter.Error.kind has it:
    "damaged", "not_calc_document", "protected", "not_found",
    "memory_limit", ...) with sdcconv's message; or "worker_died" when the
    worker converting the file alone died on it. A file that fails never
    stops the others."""
    if options.get("all_sheets"):
        raise ValueError("convert_all writes one file per document; all_sheets is for sdcfilter.convert")
    paths = [os.fspath(p) for p in paths]
    if not paths:
        return []
    outdir = os.fspath(outdir)
    outputs = _native.plan_outputs(["-f", format, "-o", os.path.join(outdir, ""), "--", *paths])
    sdcfilter._convert_arguments(outdir, format, **options)  # a bad option fails here, not on every worker
    items = list(enumerate(zip(paths, outputs)))
    sizes = [_size(p) for p in paths]
    if client is not None:
        done = _convert_on(client, items, sizes, format, options)
    else:
        done = _convert_here(items, sizes, format, options, workers or _native.usable_cpus())
    return [done[index] for index, _ in items]


def _sheet_schema(path, sheet, header, names, options, errors):
    """("ok", [(column, dtype or None)]) of the file's sheet, or with
    errors="skip" ("skipped", kind, message) for a file that cannot be read."""
    from ._frames import sheet_schema
    try:
        native, name = sdcfilter._read(path, sheet, options["cell_formats"], options["encoding"],
                                       options["max_memory"])
        return ("ok", sheet_schema(native.sheets[0], header, names))
    except (sdcfilter.Error, OSError, MemoryError) as error:
        if errors == "raise":
            raise
        return ("skipped", kind_of(error), str(error))


def _union(schemas, path_column):
    """The frame every partition becomes: each column any file has, in the
    order they first come; a column's dtype the one every file that has
    values in it gives, else object (float64 when none has values)."""
    import pandas

    order, dtypes = [], {}
    for schema in schemas:
        for label, dtype in schema:
            if label not in dtypes:
                order.append(label)
                dtypes[label] = set()
            if dtype is not None:
                dtypes[label].add(dtype)
    if path_column is not None and path_column in dtypes:
        raise ValueError(f"path_column {path_column!r} is also the name of a column of the sheets")
    columns = {} if path_column is None else {path_column: pandas.Series(dtype=object)}
    for label in order:
        found = dtypes[label]
        columns[label] = pandas.Series(dtype=found.pop() if len(found) == 1 else "float64" if not found else object)
    return pandas.DataFrame(columns)


def _read_part(path, sheet, header, names, path_column, options, meta, errors):
    """The file's sheet as a partition of meta's columns and types; with
    errors="skip", an empty one for a file that cannot be read now."""
    try:
        frame = sdcfilter.read_sheet(path, sheet=sheet, header=header, names=names, **options)
    except (sdcfilter.Error, OSError, MemoryError):
        if errors == "raise":
            raise
        return meta.copy()
    if path_column is not None:
        frame.insert(0, path_column, path)
    if list(frame.columns) != list(meta.columns):
        frame = frame.reindex(columns=meta.columns)  # columns it lacks: empty
    differ = {c: meta.dtypes[c] for c in meta.columns if frame.dtypes[c] != meta.dtypes[c]}
    return frame.astype(differ) if differ else frame


def read_sheets(paths, sheet=0, header=0, *, names=None, path_column=None, errors="raise", cell_formats=True,
                encoding=None, max_memory=None):
    """One sheet of every file as one dask DataFrame, a partition per file,
    computed where dask computes (on the current distributed client when
    there is one, else on threads).

    The columns are those of every file together, in the order they first
    come: a file without one of them has it empty, and a column whose type
    differs between files holds Python objects. They are found by reading
    each file's sheet once beforehand (without making its values), which
    is also when a file that cannot be read raises the package's error
    naming it (errors="raise"), or is left out (errors="skip": a
    SkippedFilesWarning lists each with its kind and message, in
    ``.skipped``). path_column, when given, names a first column that holds
    each row's file. names, cell_formats, encoding and max_memory are those
    of sdcfilter.read_sheet."""
    import dask
    import dask.dataframe as dd

    if errors not in ("raise", "skip"):
        raise ValueError('errors is "raise" or "skip"')
    if sheet is None:
        raise ValueError("read_sheets reads one sheet of each file: a name or a number from 0")
    paths = [os.fspath(p) for p in paths]
    if not paths:
        raise ValueError("read_sheets needs at least one file")
    options = {"cell_formats": cell_formats, "encoding": encoding, "max_memory": max_memory}
    schemas = dask.compute(*[dask.delayed(_sheet_schema, pure=False)(p, sheet, header, names, options, errors)
                             for p in paths])
    skipped = [(p, s[1], s[2]) for p, s in zip(paths, schemas) if s[0] == "skipped"]
    if skipped:
        warnings.warn(SkippedFilesWarning(skipped), stacklevel=2)
    good = [(p, s[1]) for p, s in zip(paths, schemas) if s[0] == "ok"]
    meta = _union([schema for _, schema in good], path_column)
    if not good:
        return dd.from_pandas(meta, npartitions=1)
    parts = [dask.delayed(_read_part, pure=False)(p, sheet, header, names, path_column, options, meta, errors)
             for p, _ in good]
    return dd.from_delayed(parts, meta=meta)
