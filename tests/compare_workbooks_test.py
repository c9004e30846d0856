#!/usr/bin/env python3
"""scripts/compare_workbooks.py --known: which font-name and number-format
differences count as the reference's own. Two small workbooks are written by hand, one cell per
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


class KnownFontNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("compare_workbooks", ARGS.script)
        cls.cw = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.cw)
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
