"""Batches of .sdc files on a dask.distributed cluster.

    from sdcfilter.dask import convert_all, read_sheets
    results = convert_all(paths, "out/", format="csv")          # a local cluster
    results = convert_all(paths, "out/", client=Client("tcp://scheduler:8786"))
    frame = read_sheets(paths, sheet=0)                         # a dask DataFrame

Every machine of the cluster needs the same install of sdcfilter, and sees
the inputs and the output folder under the same paths (a shared file system).
"""

import os

from distributed import Client, LocalCluster, as_completed

import sdcfilter
from . import _native

__all__ = ["convert_all", "read_sheets"]

# Files per task, at most: a task costs the cluster several milliseconds, as
# much as converting a few small documents; four tasks per worker, at least,
# keep the workers evenly busy.
_MOST_PER_TASK = 128


def _convert_files(pairs, format, options):
    """Runs on a worker: one conversion per (path, output); never raises."""
    try:
        outcomes = sdcfilter._convert_outcomes(pairs, format, **options)
    except Exception as error:  # a bad option, or the package missing on the worker
        return [(path, "error", f"{type(error).__name__}: {error}") for path, _ in pairs]
    return [(path, kind, output if kind == "ok" else "\n".join(lines))
            for (path, output), (kind, lines) in zip(pairs, outcomes)]


def _chunks(items, workers):
    size = max(1, min(_MOST_PER_TASK, len(items) // (4 * max(1, workers))))
    return [items[i:i + size] for i in range(0, len(items), size)]


def convert_all(paths, outdir, format="csv", client=None, *, workers=None, **options):
    """Converts every file into outdir as tasks on a dask.distributed cluster:
    the client's, or, without one, a local cluster of `workers` processes (one
    per core by default), closed afterwards. options are those of
    sdcfilter.convert (sheet, delimiter, crlf, encoding, cell_formats,
    salvage).

    Output files are named as ``sdcconv FILES -f FORMAT -o OUTDIR/`` names
    them. Returns, in the order of paths, (path, kind, message) for every
    file: kind "ok" with the output file as message; "salvaged" (with
    salvage=True) when it came from a damaged file, with sdcconv's lines on
    what was lost; or the kind of error (as sdcfilter.Error.kind has it:
    "damaged", "not_calc_document", "protected", "not_found", ...) with
    sdcconv's message. A file that fails never stops the others."""
    if options.get("all_sheets"):
        raise ValueError("convert_all writes one file per document; all_sheets is for sdcfilter.convert")
    paths = [os.fspath(p) for p in paths]
    if not paths:
        return []
    outdir = os.fspath(outdir)
    outputs = _native.plan_outputs(["-f", format, "-o", os.path.join(outdir, ""), "--", *paths])

    own = None
    if client is None:
        cluster = LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=":0")
        own = client = Client(cluster)
    try:
        worker_count = len(client.scheduler_info().get("workers", {})) or 1
        chunks = _chunks(list(zip(paths, outputs)), worker_count)
        futures = client.map(_convert_files, chunks, format=format, options=options, pure=False)
        where = {future.key: chunk for future, chunk in zip(futures, chunks)}
        done = {}
        for future in as_completed(futures):
            if future.status == "finished":
                for path, kind, message in future.result():
                    done.setdefault(path, []).append((path, kind, message))
            else:  # the worker died on it, or the task could not run
                error = future.exception()
                for path, _ in where[future.key]:
                    done.setdefault(path, []).append((path, "error", f"{type(error).__name__}: {error}"))
        return [done[p].pop(0) for p in paths]
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()


def _read_frame(path, sheet, header, path_column, options):
    frame = sdcfilter.read_sheet(path, sheet=sheet, header=header, **options)
    if path_column is not None:
        frame.insert(0, path_column, path)
    return frame


def read_sheets(paths, sheet=0, header=0, *, path_column=None, **options):
    """One sheet of every file as one dask DataFrame, a partition per file,
    computed where dask computes (on the current distributed client when
    there is one). The sheets should have the same columns; path_column,
    when given, names a first column that holds each row's file. options
    are those of sdcfilter.read_sheet (names, cell_formats, encoding)."""
    import dask
    import dask.dataframe as dd

    paths = [os.fspath(p) for p in paths]
    if not paths:
        raise ValueError("read_sheets needs at least one file")
    parts = [dask.delayed(_read_frame)(p, sheet, header, path_column, options) for p in paths]
    meta = _read_frame(paths[0], sheet, header, path_column, options).iloc[:0]
    return dd.from_delayed(parts, meta=meta, verify_meta=False)
