#!/usr/bin/env python3
"""scripts/compare_workbooks.py --known: which font-name, number-format and
property differences count as the reference's own, and which formulas agree. Two small workbooks are written by hand, one cell per
case, each cell with its own font on each side.

    compare_workbooks_test.py --script PATH/compare_workbooks.py
"""

import argparse
import importlib.util
import os
import sys
import tempfile
import unittest
import zipfile
from xml.sax.saxutils import escape

ARGS = None
M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TIMES = "the reference's Times New Roman for a text"
EMPTY = "the reference's empty name for a text's own font"
DEFAULT = "the reference's own default font"

# cell, value type, the reference's font, ours, the cause --known gives
CASES = [
    ("A1", "text", "Times New Roman", "Courier New", TIMES),
    ("A2", "text", "Times New Roman", "Times New Roman", None),  # agrees
    ("A3", "number", "Times New Roman", "Arial", None),          # numbers keep their font
    ("A4", "text", "", "Arial", EMPTY),
    ("A5", "number", "", "Arial", None),
    ("A6", "number", "DejaVu Sans", "Arial", DEFAULT),           # the reference's first font
    ("A7", "text", "Courier New", "Arial", None),
]


def workbook(path, fonts):
    """A workbook of one sheet: cell i of CASES in font i + 1; font 0 is the default."""
    font_xml = "".join(f'<font><sz val="10"/><name val="{name}"/></font>' for name in fonts)
    xfs = "".join(f'<xf fontId="{i}"/>' for i in range(len(fonts)))
    styles = (f'<styleSheet xmlns="{M}"><fonts>{font_xml}</fonts>'
              '<fills><fill><patternFill patternType="none"/></fill></fills>'
              '<borders><border/></borders>'
              f'<cellXfs>{xfs}</cellXfs></styleSheet>')
    cells = []
    for i, (ref, kind, *_rest) in enumerate(CASES):
        if kind == "text":
            cells.append(f'<c r="{ref}" s="{i + 1}" t="inlineStr"><is><t>x</t></is></c>')
        else:
            cells.append(f'<c r="{ref}" s="{i + 1}"><v>1</v></c>')
    rows = "".join(f'<row r="{i + 1}">{c}</row>' for i, c in enumerate(cells))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{M}" xmlns:r="{R}"><sheets>'
                   '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{M}"><sheetData>{rows}</sheetData></worksheet>')


def script():
    spec = importlib.util.spec_from_file_location("compare_workbooks", ARGS.script)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class KnownFontNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cw = script()
        cls.dir = tempfile.TemporaryDirectory()
        cls.reference = os.path.join(cls.dir.name, "reference.xlsx")
        cls.ours = os.path.join(cls.dir.name, "ours.xlsx")
        workbook(cls.reference, ["DejaVu Sans"] + [c[2] for c in CASES])
        workbook(cls.ours, ["Arial"] + [c[3] for c in CASES])

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_each_difference_has_the_cause_of_its_case(self):
        _, agree, total, examples, known = self.cw.compare(
            self.cw.Workbook(self.reference), self.cw.Workbook(self.ours), show=len(CASES))
        expected = {}
        for _, _, _, _, cause in CASES:
            if cause:
                expected[cause] = expected.get(cause, 0) + 1
        self.assertEqual(known["font name"], expected)
        # Counted apart, they stay differences.
        self.assertEqual(total["font name"], len(CASES))
        self.assertEqual(agree["font name"], 1)
        self.assertEqual(len(examples["font name"]), len(CASES) - 1)


    def test_a_time_that_carries_days_counts_apart_only_as_hours_counting_on(self):
        for reference, ours, known in (("h:mm:ss", "[h]:mm:ss", True), ("hh:mm:ss AM/PM", "[hh]:mm:ss", True),
                                       ('h:mm:ss"  "AM/PM', "[h]:mm:ss", True), ("h:mm:ss\\ AM/PM", "[h]:mm:ss", True),
                                       ("h:mm", "[h]:mm:ss", False), ("[h]:mm", "[h]:mm", False),
                                       ("mm:ss", "mm:ss", False)):
            self.assertEqual(self.cw.counts_hours_on(reference, ours), known, (reference, ours))

    def test_number_formats_the_reference_writes_of_its_own(self):
        for reference, ours, cause in (("0", "General", "the reference's 0 for a general format"),
                                       ("0.00", "0.00;[Red]-0.00", "the reference's first part alone, without the red "
                                        "negative one"),
                                       ("0", "General;[Red]-General", "the reference's first part alone, without the "
                                        "red negative one"),
                                       ("0,000 ??/??", "#,##0 ??/??", "the reference's 0 for # in a fraction"),
                                       ("0.00", "0.00;[Blue]-0.00", None), ("0.0", "#.#", None),
                                       ("0 ?/?", "0 ?/?", None)):
            self.assertEqual(self.cw.format_cause(reference, ours), cause, (reference, ours))


def with_formulas_and_properties(path, formulas, core, total_time):
    """A workbook of one sheet whose cells hold formulas, with core properties and an editing time."""
    cells = "".join(f'<row r="{i + 1}"><c r="{ref}"><f>{escape(f)}</f><v>1</v></c></row>'
                    for i, (ref, f) in enumerate(formulas.items()))
    props = "".join(f"<{k}>{v}</{k}>" for k, v in core.items())
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("xl/styles.xml", f'<styleSheet xmlns="{M}"><fonts><font/></fonts><fills><fill/></fills>'
                   '<borders><border/></borders><cellXfs><xf/></cellXfs></styleSheet>')
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{M}" xmlns:r="{R}"><sheets>'
                   '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{M}"><sheetData>{cells}</sheetData></worksheet>')
        z.writestr("docProps/core.xml",
                   '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
                   'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
                   f"{props}</cp:coreProperties>")
        z.writestr("docProps/app.xml", '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/'
                   f'extended-properties"><TotalTime>{total_time}</TotalTime></Properties>')


class FormulasAndProperties(unittest.TestCase):
    def test_formulas_agree_whatever_their_blanks_and_case_and_properties_know_the_references_own(self):
        cw = script()
        with tempfile.TemporaryDirectory() as d:
            reference, ours = os.path.join(d, "r.xlsx"), os.path.join(d, "o.xlsx")
            with_formulas_and_properties(reference, {"A1": "sum(B1:B3)", "A2": 'A1&" x "', "A3": "1+2"},
                                         {"dc:title": "T", "cp:revision": "0", "cp:lastPrinted": "1601-01-01T00:00:00Z",
                                          "dc:creator": "Ann"}, 0)
            with_formulas_and_properties(ours, {"A1": "SUM(B1:B3)", "A2": 'A1 & " X "', "A4": "1+2"},
                                         {"dc:title": "T", "cp:revision": "3", "dc:creator": "Ed"}, 545)
            _, agree, total, examples, known = cw.compare(cw.Workbook(reference), cw.Workbook(ours), show=10)
            # A1 the same; A2's string differs in case; A3 and A4 each on one side only.
            self.assertEqual((agree["formulas"], total["formulas"]), (1, 4), examples["formulas"])
            # title agrees; creator differs; 1601, the revision and the editing time of 0 are the reference's own.
            self.assertEqual((agree["properties"], total["properties"]), (1, 5), examples["properties"])
            self.assertEqual(known["properties"], {"the reference's 1601 for a document never printed": 1,
                                                   "the reference's own revision of 0": 1,
                                                   "the reference's own editing time of 0": 1})


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
