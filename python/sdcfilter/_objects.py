"""The objects on a document's sheets (charts, formula objects, drawings) as
plain records, with the keys and values of sdcconv's JSON "objects"."""

import dataclasses
from typing import Optional


@dataclasses.dataclass(frozen=True)
class EmbeddedObject:
    """An object on a sheet. kind: "chart", "formula", "drawing" or "other";
    name: its storage's ("Object 1"), None for a drawing; sheet and anchor:
    the sheet's name and the cells its corners stand in ("E2:I15"), None for
    an object on a page past the last sheet; size_mm: (width, height);
    formula: a formula object's text, in the formula editor's own syntax;
    chart: a chart's type ("column", "bar"), title, x_axis_title,
    y_axis_title, legend, range ("'data1'!$A$1:$D$3"), categories, series
    ([{"name", "values", "colour"}]) and notes (what it could not carry);
    problem: what could not be read of it. Fields an object lacks are None."""

    kind: str
    name: Optional[str]
    sheet: Optional[str]
    anchor: Optional[str]
    size_mm: tuple
    formula: Optional[str] = None
    chart: Optional[dict] = None
    problem: Optional[str] = None
