#!/usr/bin/env python3
"""The workbooks sdcconv writes, end to end: ODS packages whose every part is
valid against the ODF 1.3 schemas (jing), and what their cells, styles,
merged areas, sizes, formulas and properties hold, beside the XLSX of the
same documents.

    workbooks_e2e.py --sdcconv PREFIX/bin/sdcconv --documents DIR --schemas DIR [--samples DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import sample_files

ARGS = None
NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "meta": "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
    "dc": "http://purl.org/dc/elements/1.1/",
    "manifest": "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0",
}
SAMPLES = ["nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc",
           "chartform-calc31.sdc"]
# Built documents of every kind of content: dates and times, character sets,
# names a workbook renames, long texts and many cells.
DOCUMENTS = ["example", "dates", "renamed-sheets", "hostile-names", "windows-1252", "mac-roman", "shift-jis",
             "large", "sparse", "filled-columns", "texts-a-workbook-escapes", "many-merges", "objects",
             "objects-at-cells", "workbook-codes"]


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def run(*args, env=None):
    done = subprocess.run([ARGS.sdcconv, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def document(name):
    return os.path.join(ARGS.documents, name + ".sdc")


def text_of(paragraphs):
    """A cell's text from its paragraphs, with tabs and blanks as ODF spells them."""
    lines = []
    for p in paragraphs:
        parts = [p.text or ""]
        for child in p:
            if child.tag == q("text:s"):
                parts.append(" " * int(child.get(q("text:c"), "1")))
            elif child.tag == q("text:tab"):
                parts.append("\t")
            else:
                parts.append("".join(child.itertext()))
            parts.append(child.tail or "")
        lines.append("".join(parts))
    return "\n".join(lines)


def column_name(n):
    name = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(65 + r) + name
    return name


class Ods:
    """An ODS package read back: each table as {ref: cell}, with the merged
    areas, column widths, row heights, the cells' annotations ({ref: (author,
    text)}) and the styles they name."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as z:
            self.entries = z.infolist()
            self.parts = {i.filename: z.read(i.filename) for i in self.entries}
        content = ET.fromstring(self.parts["content.xml"])
        self.styles = {s.get(q("style:name")): s for s in content.find(q("office:automatic-styles"))}
        self.tables = []
        for table in content.find(q("office:body")).find(q("office:spreadsheet")).findall(q("table:table")):
            self.tables.append((table.get(q("table:name")), self._table(table)))

    def _table(self, table):
        cells, merges, covered, widths, heights, annotations = {}, [], set(), [], {}, {}
        for column in table.findall(q("table:table-column")):
            widths += [column.get(q("table:style-name"))] * int(column.get(q("table:number-columns-repeated"), "1"))
        row = 0
        for r in table.findall(q("table:table-row")):
            repeat = int(r.get(q("table:number-rows-repeated"), "1"))
            for k in range(repeat):
                heights[row + k] = r.get(q("table:style-name"))
            column = 0
            for c in r:
                n = int(c.get(q("table:number-columns-repeated"), "1"))
                ref = column_name(column) + str(row + 1)
                if c.tag == q("table:covered-table-cell"):
                    for k in range(n):
                        covered.add(column_name(column + k) + str(row + 1))
                if c.get(q("table:number-columns-spanned")):
                    merges.append("%s:%s%d" % (ref, column_name(column + int(c.get(q("table:number-columns-spanned"))) - 1),
                                                row + int(c.get(q("table:number-rows-spanned")))))
                note = c.find(q("office:annotation"))
                if note is not None:
                    annotations[ref] = (note.findtext(q("dc:creator")), text_of(note.findall(q("text:p"))))
                kind = c.get(q("office:value-type"))
                if kind or c.get(q("table:style-name")):
                    value = {"float": q("office:value"), "percentage": q("office:value"), "currency": q("office:value"),
                             "date": q("office:date-value"), "time": q("office:time-value"),
                             "boolean": q("office:boolean-value")}.get(kind)
                    cells[ref] = {"type": kind, "value": c.get(value) if value else
                                  text_of(c.findall(q("text:p"))) if kind else None,
                                  "style": c.get(q("table:style-name")), "formula": c.get(q("table:formula")),
                                  "covered": c.tag == q("table:covered-table-cell")}
                column += n
            row += repeat
        return {"cells": cells, "merges": merges, "covered": covered, "widths": widths, "heights": heights,
                "annotations": annotations}

    def names(self):
        return [n for n, _ in self.tables]

    def table(self, name):
        return dict(self.tables)[name]

    def property(self, style, family, attribute):
        element = self.styles[style].find(q("style:" + family + "-properties"))
        return element.get(q(attribute)) if element is not None else None

    def data_style(self, style):
        return self.styles.get(self.styles[style].get(q("style:data-style-name")))


class Workbooks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sdcconv-workbooks-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def ods(self, source, name=None):
        out = os.path.join(self.dir, (name or os.path.basename(source)) + ".ods")
        status, _, err = run(source, "-o", out)
        self.assertIn(status, (0, 3), err)
        return out

    def samples(self):
        found = [n for n in SAMPLES if not sample_files.missing(n)]
        if not found:
            self.skipTest(sample_files.missing(SAMPLES[0]))
        return [sample_files.path(n) for n in found]

    def test_every_part_is_strictly_conforming_odf(self):
        # Every part of every package against the OASIS schemas: no element
        # or attribute of another vocabulary, every value of its type.
        if not shutil.which("jing"):
            self.skipTest("jing (Debian's jing) is not installed")
        if not os.path.isdir(ARGS.schemas):
            self.skipTest("no ODF schemas in %s" % ARGS.schemas)
        sources = [document(n) for n in DOCUMENTS]
        if not any(sample_files.missing(n) == "" for n in SAMPLES):
            print("no real samples: the built documents only", file=sys.stderr)
        else:
            sources += self.samples()
        parts, manifests = [], []
        for i, source in enumerate(sources):
            out = self.ods(source, "%d" % i)
            with zipfile.ZipFile(out) as z:
                first = z.infolist()[0]
                # The media type first, stored, without an extra field.
                self.assertEqual((first.filename, first.compress_type, first.extra), ("mimetype", 0, b""), source)
                self.assertEqual(z.read("mimetype"), b"application/vnd.oasis.opendocument.spreadsheet")
                self.assertIsNone(z.testzip())
                manifest = ET.fromstring(z.read("META-INF/manifest.xml"))
                listed = {e.get(q("manifest:full-path")) for e in manifest}
                # Beside the spreadsheet's parts, a chart object's directory and its content.
                charts = {e.get(q("manifest:full-path")) for e in manifest
                          if e.get(q("manifest:media-type")) == "application/vnd.oasis.opendocument.chart"}
                objects = {p for p in listed if any(p.startswith(c) for c in charts)}
                self.assertEqual(listed - objects, {"/", "content.xml", "styles.xml", "meta.xml", "settings.xml"}, source)
                self.assertEqual(objects, charts | {c + "content.xml" for c in charts}, source)
                for name in ("content.xml", "styles.xml", "meta.xml", "settings.xml", "META-INF/manifest.xml",
                             *sorted(c + "content.xml" for c in charts)):
                    target = os.path.join(self.dir, "parts", str(i), name)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    with open(target, "wb") as f:
                        f.write(z.read(name))
                    (manifests if name.startswith("META-INF") else parts).append(target)
        for schema, files in (("OpenDocument-v1.3-schema.rng", parts),
                              ("OpenDocument-v1.3-manifest-schema.rng", manifests)):
            done = subprocess.run(["jing", "-i", os.path.join(ARGS.schemas, schema), *files],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            errors = [line for line in done.stdout.decode("utf-8", "replace").splitlines() if "[warning]" not in line]
            self.assertEqual((done.returncode, errors[:5]), (0, []), schema)

    def test_values_with_their_types_and_properties(self):
        book = Ods(self.ods(document("example")))
        self.assertEqual(book.names(), ["Budget", "Log", "Empty", "Wide"])
        budget = book.table("Budget")["cells"]
        self.assertEqual((budget["A1"]["type"], budget["A1"]["value"]), ("string", "Item"))
        self.assertEqual((budget["B2"]["type"], float(budget["B2"]["value"])), ("float", 1250))
        self.assertEqual((budget["C2"]["type"], budget["C2"]["value"]), ("date", "2003-02-01"))
        self.assertEqual(budget["B6"]["value"], "two lines:\nfirst and\tsecond")
        log = book.table("Log")["cells"]
        self.assertEqual((log["B2"]["type"], log["B2"]["value"]), ("time", "PT04H05M06S"))
        self.assertEqual((log["C2"]["type"], log["C2"]["value"]), ("date", "2000-01-01T23:24:25"))
        self.assertEqual(book.table("Empty")["cells"], {})
        self.assertEqual(book.table("Wide")["cells"]["AA10"]["value"], "AA10")
        meta = ET.fromstring(book.parts["meta.xml"]).find(q("office:meta"))
        found = {child.tag: child.text for child in meta}
        self.assertEqual(found[q("dc:title")], "Household budget")
        self.assertEqual(found[q("meta:initial-creator")], "Ann Author")
        self.assertEqual(found[q("dc:creator")], "Ed Editor")
        self.assertEqual(found[q("meta:creation-date")], "2002-11-04T09:30:15")
        self.assertEqual(found[q("meta:editing-duration")], "PT09H05M07S")
        self.assertEqual(found[q("meta:editing-cycles")], "3")
        users = {u.get(q("meta:name")): u.text for u in meta.findall(q("meta:user-defined"))}
        self.assertEqual(users["Department"], "Accounts")
        self.assertEqual(users["Version 2"], "2003-02-28T16:45:00 Ed Editor: figures checked")

    def test_blanks_tabs_and_what_xml_cannot_hold(self):
        book = Ods(self.ods(document("texts-a-workbook-escapes")))
        cells = book.table("Texts")["cells"]
        self.assertEqual(cells["A1"]["value"], "  two leading,   three inside, one trailing ")
        self.assertEqual(cells["A2"]["value"], "_x000D_ stays as written")
        # A NUL and a control: no XML holds them.
        self.assertEqual(cells["A3"]["value"], "nul\ufffdbell\ufffdend")
        status, _, err = run(document("texts-a-workbook-escapes"), "-o", os.path.join(self.dir, "again.ods"))
        self.assertIn("2 characters that an ODF document cannot hold", err)

    def test_formulas_in_openformula_name_the_sheets_as_the_document_does_after_renaming(self):
        book = Ods(self.ods(document("renamed-sheets")))
        names = book.names()
        refs = book.table("Refs")["cells"]
        self.assertEqual(len(refs), 9)
        for ref, cell in refs.items():
            with self.subTest(cell["formula"]):
                match = re.fullmatch(r"of:=\[\$(?:'((?:[^']|'')+)'|(\w+))\.A1\]", cell["formula"])
                self.assertIsNotNone(match)
                sheet = match.group(1).replace("''", "'") if match.group(1) else match.group(2)
                self.assertIn(sheet, names)
                self.assertEqual(book.table(sheet)["cells"]["A1"]["value"], cell["value"])

    def test_styles_merges_widths_and_heights_of_the_cell_format_samples(self):
        for path in self.samples():
            if "cellformats" not in path:
                continue
            with self.subTest(os.path.basename(path)):
                book = Ods(self.ods(path))
                self.assertEqual(book.names(), ["Font", "Number Format", "Alignment", "Protection", "Border", "Fill"])
                alignment = book.table("Alignment")
                self.assertEqual(sorted(alignment["merges"]), sorted(
                    ["F11:G11", "F13:G13", "B40:B41", "D40:E40", "G40:H41", "B43:B44", "D43:E43", "G43:H44"]))
                self.assertIn("B41", alignment["covered"])
                self.assertIn("H44", alignment["covered"])
                # =TRUE(): a truth value with its formula.
                e17 = alignment["cells"]["E17"]
                self.assertEqual((e17["type"], e17["value"], e17["formula"]), ("boolean", "true", "of:=TRUE()"))
                numbers = book.table("Number Format")
                widths = numbers["widths"]
                self.assertEqual(book.styles[widths[0]].find(q("style:table-column-properties")).get(
                    q("style:column-width")), "1.9243in")  # 2771 twips
                self.assertEqual(book.property(alignment["heights"][26], "table-row", "style:row-height"), "1.25in")
                cells = numbers["cells"]
                # #,##0.00: two decimals and grouping; 0.00;[Red]-0.00 maps its negative part in red.
                number = book.data_style(cells["B11"]["style"]).find(q("number:number"))
                self.assertEqual((number.get(q("number:decimal-places")), number.get(q("number:grouping"))),
                                 ("2", "true"))
                red = book.data_style(cells["E9"]["style"])
                self.assertEqual(red.find(q("style:text-properties")).get(q("fo:color")), "#ff0000")
                self.assertEqual(red.find(q("style:map")).get(q("style:condition")), "value()>=0")
                # A time that carries a whole day keeps it, and shows the
                # time of day its clock shows; 44 ([hh]:mm:ss) counts its
                # hours on.
                e29 = cells["E29"]
                self.assertEqual((e29["type"], e29["value"]), ("time", "PT28H05M06S"))
                self.assertIsNone(book.data_style(e29["style"]).get(q("number:truncate-on-overflow")))
                f35 = cells["F35"]
                self.assertEqual((f35["type"], f35["value"]), ("time", "PT47H24M25S"))
                self.assertEqual(book.data_style(f35["style"]).get(q("number:truncate-on-overflow")), "false")
                self.assertEqual(book.data_style(cells["B30"]["style"]).tag, q("number:date-style"))
                self.assertEqual(book.data_style(cells["E16"]["style"]).tag, q("number:percentage-style"))
                self.assertEqual(cells["E16"]["type"], "percentage")
                font = book.table("Font")["cells"]
                self.assertEqual(book.property(font["A1"]["style"], "text", "style:font-name"), "Times New Roman")
                self.assertEqual(book.property(font["A1"]["style"], "text", "fo:font-weight"), "bold")
                fill = book.table("Fill")["cells"]
                self.assertIn(book.property(fill["A7"]["style"], "table-cell", "fo:background-color"), ("#000000",))

    def test_a_large_sheet_written_by_helpers_is_the_one_a_single_thread_writes(self):
        # Alone, the large sheet's rows are shared out to helper threads;
        # beside another document, one thread writes them. The parts are the same.
        for fmt, part in (("ods", "content.xml"), ("xlsx", "xl/worksheets/sheet1.xml")):
            with self.subTest(fmt):
                alone = os.path.join(self.dir, "alone." + fmt)
                self.assertEqual(run(document("large-sheet"), "-o", alone)[::2], (0, ""))
                both = os.path.join(self.dir, "both-" + fmt)
                status, _, err = run(document("large-sheet"), document("example"), "-f", fmt, "-o", both + "/",
                                     "-j", "2", "-q")
                self.assertEqual((status, err), (0, ""))
                with zipfile.ZipFile(alone) as a, zipfile.ZipFile(os.path.join(both, "large-sheet." + fmt)) as b:
                    self.assertEqual(a.read(part), b.read(part))

    def test_merged_areas_past_what_16_bits_count_and_those_over_others_once(self):
        # 131,068 areas side by side in pairs, and as many over them: the
        # first are kept, the others left out with a note.
        note = "note: 65534 merged areas over another one or past the"
        out = os.path.join(self.dir, "merges.xlsx")
        status, _, err = run(document("many-merges"), "-o", out)
        self.assertEqual(status, 0)
        self.assertIn(note, err)
        with zipfile.ZipFile(out) as z:
            sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
        refs = re.findall(r'<mergeCell ref="([^"]*)"/>', sheet)
        self.assertIn('<mergeCells count="131068">', sheet)
        self.assertEqual((len(refs), refs[:2], refs[-1]), (131068, ["A1:B1", "C1:D1"], "C65534:D65534"))
        status, _, err = run(document("many-merges"), "-o", os.path.join(self.dir, "merges.ods"))
        self.assertIn(note, err)
        book = Ods(os.path.join(self.dir, "merges.ods"))
        merges = set(book.table("Merged")["merges"])
        self.assertEqual(len(merges), 131068)
        self.assertLessEqual({"A1:B1", "C1:D1", "A65534:B65534", "C65534:D65534"}, merges)

    def test_rich_text_keeps_each_pieces_own_look_in_both_workbooks(self):
        # Font A19: every attribute over a stretch of its own; B24:D26 super- and subscripts.
        for path in self.samples():
            if "cellformats" not in path:
                continue
            with self.subTest(os.path.basename(path)):
                out = os.path.join(self.dir, "rich.xlsx")
                self.assertEqual(run(path, "-o", out)[0], 0)
                with zipfile.ZipFile(out) as z:
                    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
                m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
                cells = {c.get("r"): c for c in sheet.iter(m + "c")}

                def runs(ref):
                    found = []
                    for r in cells[ref].iter(m + "r"):
                        props = {p.tag[len(m):]: p.get("val", p.get("rgb")) for p in r.find(m + "rPr")}
                        found.append((r.find(m + "t").text, props))
                    return found
                a19 = {text.strip(): props for text, props in runs("A19")}
                self.assertEqual(a19["Courier"]["rFont"], "Courier New")
                self.assertEqual((a19["8point"]["sz"], a19["14point"]["sz"]), ("8", "14"))
                self.assertIn("b", a19["bold"])
                self.assertIn("i", a19["italic"])
                self.assertIn("strike", a19["strikeout"])
                self.assertEqual(a19["subscript"]["vertAlign"], "subscript")
                self.assertEqual(a19["superscript"]["vertAlign"], "superscript")
                self.assertIn("u", a19["underline"])
                self.assertEqual(a19["red"]["color"], "FFFF0000")
                b24 = runs("B24")
                self.assertEqual((b24[0][0], b24[0][1].get("vertAlign")), ("Subscript", "subscript"))
                self.assertEqual((b24[-1][0], b24[-1][1].get("vertAlign")), ("\nText", None))
                book = Ods(self.ods(path, "rich"))
                content = book.parts["content.xml"].decode("utf-8")
                self.assertIn('style:text-position="super 58%"', content)
                self.assertIn('style:text-position="sub 58%"', content)
                spans = re.findall(r'<text:span text:style-name="(T\d+)">([^<]*)</text:span>', content)
                self.assertIn("subscript ", [text for _, text in spans])

    def test_formula_objects_annotate_their_cells_as_the_xlsx_comments_do(self):
        # At a number, at a text, two at one empty cell, one below the sheet's
        # cells; one at F1, which E1:F1 covers, is shown at E1.
        source = document("objects-at-cells")
        book = Ods(self.ods(source))
        sheet = book.table("Formulas")
        expected = {"A1": ("Object 1", "x over y"), "C2": ("Object 2", "sqrt{2}"),
                    "D3": ("Object 3", "a + b\n{a} newline {b}\nsecond  line"), "B40": ("Object 5", "%alpha"),
                    "E1": ("Object 6", "covered"), "E2": ("Object 7", "spanning")}
        self.assertEqual(sheet["annotations"], expected)
        self.assertEqual(sheet["merges"], ["E1:F1", "E2:F2"])
        self.assertEqual({ref: (c["type"], c["value"]) for ref, c in sheet["cells"].items() if c["type"]},
                         {"A1": ("float", "1.5"), "C2": ("string", "a text")})
        out = os.path.join(self.dir, "cells.xlsx")
        status, _, err = run(source, "-o", out)
        self.assertEqual((status, err), (0, ""))
        with zipfile.ZipFile(out) as z:
            comments = ET.fromstring(z.read("xl/comments1.xml"))
        m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        authors = [a.text for a in comments.iter(m + "author")]
        self.assertEqual({c.get("ref"): (authors[int(c.get("authorId"))], "".join(c.itertext()))
                          for c in comments.iter(m + "comment")}, expected)
        # The sample's formula object at B5 of its first sheet, which holds no value there.
        for path in self.samples():
            if "chartform" in path:
                data1 = Ods(self.ods(path, "chartform")).table("data1")
                self.assertEqual(data1["annotations"], {"B5": ("Object 3", "x / y TOWARD 2")})

    def test_codes_of_a_clock_over_whole_days_and_of_labels_past_what_a_workbook_holds(self):
        # A: H:MM:SS AM/PM over 1 day 04:05:06; B: a label of 300 characters;
        # C and D: 200 and 300 accented characters (UTF-8 crossing bytes 127
        # and 255 inside a character).
        accents = "0\"" + "\u00e9" * 200 + "\""
        out = os.path.join(self.dir, "codes.xlsx")
        status, _, err = run(document("workbook-codes"), "-o", out)
        self.assertEqual(status, 0)
        self.assertEqual(err.count("more than the 255 a workbook holds"), 2, err)
        with zipfile.ZipFile(out) as z:
            styles = ET.fromstring(z.read("xl/styles.xml"))
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        codes = {f.get("numFmtId"): f.get("formatCode") for f in styles.iter(m + "numFmt")}
        xfs = [xf.get("numFmtId") for xf in styles.find(m + "cellXfs")]
        cells = {c.get("r"): c for c in sheet.iter(m + "c")}
        shown = {ref: codes.get(xfs[int(c.get("s", "0"))]) for ref, c in cells.items()}
        self.assertEqual(shown, {"A1": "h:mm:ss AM/PM", "A2": "h:mm:ss AM/PM", "B1": "0.00", "C1": accents, "D1": "0"})
        self.assertAlmostEqual(float(cells["A1"].find(m + "v").text), 1.1702083333)
        book = Ods(self.ods(document("workbook-codes")))
        cells = book.table("Codes")["cells"]
        self.assertEqual((cells["A1"]["type"], cells["A1"]["value"]), ("time", "PT28H05M06S"))
        clock = book.data_style(cells["A1"]["style"])
        self.assertIsNone(clock.get(q("number:truncate-on-overflow")))
        self.assertIsNotNone(clock.find(q("number:am-pm")))
        texts = ["".join(t.itertext()) for t in book.data_style(cells["C1"]["style"]).iter(q("number:text"))]
        self.assertEqual(texts, ["\u00e9" * 200])

    def test_ods_times_keep_thousandths_hours_past_a_day_and_their_sign(self):
        with zipfile.ZipFile(self.ods(document("ods-times"))) as z:
            content = ET.fromstring(z.read("content.xml"))
        times = [(c.get(q("office:time-value")), text_of(c.findall(q("text:p"))))
                 for c in content.iter(q("table:table-cell")) if c.get(q("office:value-type")) == "time"]
        self.assertEqual(times, [("PT28H05M06S", "28:05:06"), ("PT12H00M00.25S", "12:00:00.25"),
                                 ("PT00H00M00.086S", "00:00:00.086"), ("-PT06H00M00S", "-06:00:00")])

    def test_xlsx_escapes_what_xml_cannot_hold_and_keeps_literal_escapes(self):
        out = os.path.join(self.dir, "escapes.xlsx")
        self.assertEqual(run(document("texts-a-workbook-escapes"), "-o", out)[::2], (0, ""))
        with zipfile.ZipFile(out) as z:
            sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
        texts = re.findall(r"<t(?: [^>]*)?>([^<]*)</t>", sheet)
        self.assertEqual(texts[1:], ["_x005F_x000D_ stays as written", "nul_x0000_bell_x0007_end"])
        unescaped = [re.sub(r"_x([0-9A-F]{4})_", lambda m: chr(int(m.group(1), 16)), t) for t in texts[1:]]
        self.assertEqual(unescaped, ["_x000D_ stays as written", "nul\x00bell\x07end"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdcconv", required=True)
    parser.add_argument("--documents", required=True)
    parser.add_argument("--schemas", required=True)
    parser.add_argument("--samples")
    ARGS, rest = parser.parse_known_args()
    sample_files.configured = ARGS.samples
    program = unittest.main(argv=[sys.argv[0], *rest], verbosity=1, exit=False)
    sys.exit(sample_files.report_skips(program.result))


if __name__ == "__main__":
    main()
