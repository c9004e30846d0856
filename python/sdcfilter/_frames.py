"""A sheet as a pandas DataFrame, the way pandas.read_excel makes one."""

import pandas


def _column_names(headers, names):
    if names is not None:
        names = list(names)
        if len(names) < len(headers):
            names += [f"Unnamed: {i}" for i in range(len(names), len(headers))]
        return names[: len(headers)] if len(names) > len(headers) else names
    # Empty header cells are "Unnamed: N"; a repeated name gets ".1", ".2", ...
    out, seen = [], {}
    for i, name in enumerate(headers):
        if name is None or (isinstance(name, str) and name == ""):
            name = f"Unnamed: {i}"
        if name in seen:
            seen[name] += 1
            candidate = f"{name}.{seen[name]}"
            while candidate in seen:
                seen[name] += 1
                candidate = f"{name}.{seen[name]}"
            seen[candidate] = 0
            name = candidate
        else:
            seen[name] = 0
        out.append(name)
    return out


def _frame(arrays, columns, length):
    # The columns are typed already: pandas need not look through the object
    # columns for dates again (the most of its time on a large sheet).
    try:
        return pandas.DataFrame._from_arrays(arrays, columns=columns, index=pandas.RangeIndex(length),
                                             verify_integrity=False)
    except (AttributeError, TypeError):  # a pandas without it
        frame = pandas.DataFrame(dict(zip(range(len(arrays)), arrays)), index=pandas.RangeIndex(length))
        frame.columns = columns
        return frame


def _check_header(header):
    if header is not None and (isinstance(header, bool) or not isinstance(header, int) or header < 0):
        raise ValueError("header is a row number from 0, or None")


def _labels(headers, header, names):
    if header is None and names is None:
        return list(range(len(headers)))
    return _column_names(headers, names)


def sheet_frame(native_sheet, header=0, names=None, index_col=None, kept=False):
    """The sheet's rows below the header row as a DataFrame: numbers as
    float64, dates as datetime64[ns] where a column holds only dates, other
    columns as Python objects (empty cells NaN). kept: the frame counts in
    the document's memory for as long as it is read."""
    _check_header(header)
    columns = native_sheet.columns(header, kept)
    labels = _labels([name for name, _ in columns], header, names)
    frame = _frame(
        [values for _, values in columns],
        pandas.Index(labels, dtype=object) if labels else pandas.RangeIndex(0),
        native_sheet.row_count - (0 if header is None else min(header + 1, native_sheet.row_count)),
    )
    if index_col is not None:
        keys = index_col if isinstance(index_col, list) else [index_col]
        frame = frame.set_index([frame.columns[k] if isinstance(k, int) else k for k in keys])
    return frame


def sheet_schema(native_sheet, header=0, names=None):
    """[(column label, dtype name or None)] of the frame sheet_frame makes,
    without making it; None for a column with no values."""
    _check_header(header)
    types = native_sheet.column_types(header)
    return list(zip(_labels([name for name, _ in types], header, names), [dtype for _, dtype in types]))
