#!/usr/bin/env python3
"""sdcconv end to end, as a user runs it: the installed program on the bundled
example, on the real sample files (read where they are) and on built
documents with hostile sheet names, both character sets, refusals and damage.

    sdcconv_e2e.py --sdcconv PREFIX/bin/sdcconv --documents DIR [--samples DIR]
"""

import argparse
import csv
import io
import json
import os
import re
import resource
import signal
import socket
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

import sample_files
from huge_table import sparse_with_huge_table

ARGS = None
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def run(*args, stdout=subprocess.PIPE, cwd=None, env=None, open_files=None, stdin=None):
    """Runs the installed sdcconv; returns (status, stdout text, stderr text).
    open_files: the limit of open files it runs under, soft and hard."""
    env = dict(os.environ, **(env or {}))
    env.pop("SDCFILTER_PATH", None)  # the installed program finds its own filter

    def limit():
        if open_files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))

    done = subprocess.run([ARGS.sdcconv, *map(str, args)], stdout=stdout, stderr=subprocess.PIPE,
                          env=env, cwd=cwd, timeout=120, preexec_fn=limit, stdin=stdin)
    out = done.stdout.decode("utf-8") if done.stdout is not None else ""
    return done.returncode, out, done.stderr.decode("utf-8")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def document(name):
    return os.path.join(ARGS.documents, name + ".sdc")


def sample(name):
    return sample_files.path(name)  # skips the test when the sample is not there


# The Number Format sheet of the cell-format files as sdcconv --as-shown writes it.
AS_SHOWN_NUMBER_FORMAT = (
    'CELL FORMAT TEST DOCUMENT,,,,,\n'
    ',,,,,\n'
    '2 - NUMBER FORMAT,,,,,\n'
    ',,,,,\n'
    '2.1 - NUMBERS,,,,,\n'
    ',Positive,Negative,,Positive,Negative\n'
    'General,1234.5678,-1234.5678,General;[Red]-General,1234.5678,-1234.5678\n'
    '0,1235,-1235,0;[Red]-0,1235,-1235\n'
    '0.00,1234.57,-1234.57,0.00;[Red]-0.00,1234.57,-1234.57\n'
    '"#,##0","1,235","-1,235","#,##0;[Red]-#,##0","1,235","-1,235"\n'
    '"#,##0.00","1,234.57","-1,234.57","#,##0.00;[Red]-#,##0.00","1,234.57","-1,234.57"\n'
    ',,,,,\n'
    '"2.2 - SCIENTIFIC, PERCENT",,,,,\n'
    ',Positive,Negative,,Positive,Negative\n'
    '0.E+00,1E+03,-1E+03,0%,123457%,-123457%\n'
    '0.00E+00,1.23E+03,-1.23E+03,0.00%,123456.78%,-123456.78%\n'
    ',,,,,\n'
    '2.3 - FRACTION,,,,,\n'
    ',Positive,Negative,,Positive,Negative\n'
    '# ?/?,1234 4/7,-1234 4/7,# ?/2,1234.5678,-1234.5678\n'
    '# ??/??,1234 46/81,-1234 46/81,# ?/4,1234.5678,-1234.5678\n'
    '# ???/???,1234 2839/5000,-1234 2839/5000,# ?/8,1234.5678,-1234.5678\n'
    '"#,##0 ?/?","1,234  2839/5000 ","-1,234  2839/5000 ",# ??/16,1234.5678,-1234.5678\n'
    '"#,##0 ??/??","1,234   2839/5000  ","-1,234   2839/5000  ",# ?/10,1234.5678,-1234.5678\n'
    '"#,##0 ???/???","1,234    2839/5000   ","-1,234    2839/5000   ",# ??/100,1234.5678,-1234.5678\n'
    ',,,,,\n'
    '2.4 - DATE AND TIME (* = system dependent format),,,,,\n'
    ',Short Date,Long Date,,Short Time,Long Time\n'
    '*DD/MM/YYYY,2/1/03,12/31/99,*h:mm:ss,4:05:06 AM,11:24:25 PM\n'
    'YYYY-MM-DD,2003-02-01,1999-12-31,hh:mm:ss,04:05:06,23:24:25\n'
    'YY-M-D,03-2-1,99-12-31,h:m:s,4:5:6,23:24:25\n'
    'DDD,Sat,Fri,hh:mm:ss AM/PM,04:05:06 AM,11:24:25 PM\n'
    'DDDD,Saturday,Friday,h:m:s AM/PM,4:5:6 AM,11:24:25 PM\n'
    'MMM,Feb,Dec,mm:ss.00,05:06.00,24:25.00\n'
    'MMMM,February,December,[hh]:mm:ss,28:05:06,47:24:25\n'
)

SAMPLES = ["nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc"]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sdcconv-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def assertNoLeftovers(self, directory=None):
        """No temporary file of an output is left anywhere below the directory."""
        for root, _, files in os.walk(directory or self.dir):
            for f in files:
                self.assertNotIn(".part-", f, os.path.join(root, f))


def read_xlsx(path):
    """Sheet names in order and each sheet's cells as {ref: (type, style, value)}."""
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():  # every part is well-formed XML
            if name.endswith(".xml") or name.endswith(".rels"):
                ET.fromstring(z.read(name))
        workbook = ET.fromstring(z.read("xl/workbook.xml"))
        names = [s.get("name") for s in workbook.find("m:sheets", NS)]
        sheets = []
        for i in range(len(names)):
            root = ET.fromstring(z.read(f"xl/worksheets/sheet{i + 1}.xml"))
            cells = {}
            for c in root.iter("{%s}c" % NS["m"]):
                t = c.get("t")
                if t == "inlineStr":
                    value = "".join(x.text or "" for x in c.iter("{%s}t" % NS["m"]))
                else:
                    v = c.find("m:v", NS)
                    if v is None:  # a styled empty cell
                        continue
                    value = v.text
                cells[c.get("r")] = (t, c.get("s"), value)
            sheets.append(cells)
        styles = ET.fromstring(z.read("xl/styles.xml"))
        formats = {f.get("numFmtId"): f.get("formatCode") for f in styles.iter("{%s}numFmt" % NS["m"])}
        xfs = [xf.get("numFmtId") for xf in styles.find("m:cellXfs", NS)]
        core = z.read("docProps/core.xml").decode("utf-8")
        assert z.testzip() is None
        app = z.read("docProps/app.xml").decode("utf-8")
        assert "<Application>sdcconv</Application>" in app, app
        assert "Microsoft" not in app, app
        custom = z.read("docProps/custom.xml").decode("utf-8") if "docProps/custom.xml" in z.namelist() else ""
    return names, sheets, (formats, xfs), core, custom


def cell_font(path, sheet, ref):
    """The font name and size of a cell's style."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read(f"xl/worksheets/sheet{sheet}.xml"))
        styles = ET.fromstring(z.read("xl/styles.xml"))
    style = next(int(c.get("s", "0")) for c in root.iter("{%s}c" % NS["m"]) if c.get("r") == ref)
    font = list(styles.find("m:fonts", NS))[int(list(styles.find("m:cellXfs", NS))[style].get("fontId", "0"))]
    return font.find("m:name", NS).get("val"), float(font.find("m:sz", NS).get("val"))


def number_format(styles, style):
    formats, xfs = styles
    return formats.get(xfs[int(style)]) if style is not None else None


# ---- The bundled example, every format -----------------------------------------

EXAMPLE_BUDGET = [
    ["Item", "Amount", "Due"],
    ["Rent", "1250", "2003-02-01"],
    ["Power", "87.35", "2003-02-15"],
    ["Total", "1337.35", ""],
    ["", "", ""],
    ["Note", "two lines:\nfirst and\tsecond", ""],
]


class Example(TempDirTest):
    def test_help_and_version(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith("Usage: sdcconv [OPTIONS] FILE..."))
        status, out, _ = run("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"^sdcconv \d+\.\d+\.\d+ \(filter \d+\.\d+\.\d+\.\d+\.\d{10}\)\n$")

    def test_csv_is_the_first_sheet_with_a_note(self):
        status, out, err = run(document("example"), "-f", "csv")
        self.assertEqual(status, 0, err)
        self.assertEqual(list(csv.reader(io.StringIO(out, newline=""))), EXAMPLE_BUDGET)
        self.assertIn('note: wrote the first of several sheets, "Budget"', err)
        self.assertEqual(len(err.splitlines()), 1)
        status, _, err = run(document("example"), "-q")
        self.assertEqual((status, err), (0, ""))

    def test_csv_is_the_default_format(self):
        self.assertEqual(run(document("example"), "-q")[1], run(document("example"), "-f", "csv", "-q")[1])

    def test_tsv_of_a_chosen_sheet(self):
        for choice in ("2", "Log"):
            status, out, err = run(document("example"), "-f", "tsv", "--sheet", choice)
            self.assertEqual((status, err), (0, ""))
            rows = [line.split("\t") for line in out.split("\n")[:-1]]  # one record per line
            self.assertEqual(rows[0], ["When", "Start", "Logged", "Remark"])
            self.assertEqual(rows[1], ["1999-12-31", "04:05:06", "2000-01-01T23:24:25", "ok"])
            self.assertEqual(rows[2][3], r"Minutes of the meeting\nPresent: all members\nNext meeting in March")
            self.assertEqual(len(rows), 7)
            self.assertTrue(all(len(r) == 4 for r in rows))

    def test_a_chosen_sheet_without_cells_is_said_to_be_empty(self):
        for choice in ("3", "Empty"):
            status, out, err = run(document("example"), "--sheet", choice)
            self.assertEqual((status, out), (0, ""))
            self.assertEqual(err, 'sdcconv: %s: note: sheet 3 "Empty" holds no cells: the output is empty\n'
                             % document("example"))
        self.assertEqual(run(document("example"), "--sheet", "3", "-q"), (0, "", ""))
        self.assertIn("every sheet counts, those without cells", " ".join(run("--help")[1].split()))

    def test_a_missing_sheet_is_an_error(self):
        for choice, message in (("9", "no sheet 9"), ("Nope", 'no sheet named "Nope"')):
            status, out, err = run(document("example"), "--sheet", choice)
            self.assertEqual(status, 1)
            self.assertEqual(out, "")
            self.assertIn(message, err)
            self.assertIn('"Budget", "Log", "Empty", "Wide"', err)

    def test_delimiter_and_crlf(self):
        status, out, _ = run(document("example"), "-d", ";", "--crlf", "-q")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith("Item;Amount;Due\r\nRent;1250;2003-02-01\r\n"))

    def test_json_is_the_whole_document(self):
        status, out, err = run(document("example"), "-f", "json")
        self.assertEqual((status, err), (0, ""))
        doc = json.loads(out)
        self.assertEqual(doc["file"], "example.sdc")
        self.assertEqual(doc["properties"], {
            "creator": "Ann Author", "created": "2002-11-04T09:30:15", "modified_by": "Ed Editor",
            "modified": "2003-02-28T16:45:00", "printed": "2003-03-01T08:02:03", "title": "Household budget",
            "subject": "Money", "comment": "Made for the documentation.", "keywords": "budget, example",
            "user_fields": [{"name": "Department", "value": "Accounts"}],
            "editing_time": "09:05:07", "revision": 3})
        self.assertEqual(doc["versions"], [
            {"author": "Ann Author", "comment": "first draft", "date": "2002-11-04T09:30:15"},
            {"author": "Ed Editor", "comment": "figures checked", "date": "2003-02-28T16:45:00"}])
        self.assertEqual([(s["name"], s["rows"], s["columns"]) for s in doc["sheets"]],
                         [("Budget", 6, 3), ("Log", 7, 4), ("Empty", 0, 0), ("Wide", 10, 27)])
        self.assertEqual(doc["sheets"][2]["data"], [])
        # A type beside every value, by row, in the rows' shape.
        self.assertEqual(doc["sheets"][0]["types"]["1"], ["text", "number", "date"])
        self.assertNotIn("4", doc["sheets"][0]["types"])
        self.assertEqual(doc["sheets"][2]["types"], {})
        self.assertEqual(doc["sheets"][1]["types"]["1"][:3], ["date", "time", "datetime"])
        budget = doc["sheets"][0]["data"]
        self.assertEqual(budget[1], ["Rent", 1250, "2003-02-01"])
        self.assertIsInstance(budget[2][1], float)
        self.assertEqual(budget[3], ["Total", 1337.35])
        self.assertEqual(budget[4], [])
        self.assertEqual(budget[5], ["Note", "two lines:\nfirst and\tsecond"])
        wide = doc["sheets"][3]["data"]
        self.assertEqual(len(wide), 10)
        self.assertEqual(wide[0][25:], [26, 27])
        self.assertEqual(wide[9][26], "AA10")
        self.assertIsNone(wide[9][0])

    def test_xlsx_holds_every_sheet_dates_and_properties(self):
        out = self.path("example.xlsx")
        status, _, err = run(document("example"), "-o", out)
        self.assertEqual((status, err), (0, ""))
        names, sheets, styles, core, custom = read_xlsx(out)
        self.assertEqual(names, ["Budget", "Log", "Empty", "Wide"])
        budget = sheets[0]
        self.assertEqual(budget["A1"], ("inlineStr", None, "Item"))
        self.assertEqual(float(budget["B2"][2]), 1250)
        self.assertEqual(float(budget["C2"][2]), 37653)
        self.assertEqual(number_format(styles, budget["C2"][1]), "yyyy-mm-dd")
        self.assertIn("two lines:\nfirst and\tsecond", budget["B6"][2])
        log = sheets[1]
        self.assertEqual(number_format(styles, log["B2"][1]), "hh:mm:ss")
        self.assertEqual(number_format(styles, log["C2"][1]), "yyyy-mm-dd hh:mm:ss")
        self.assertAlmostEqual(float(log["C2"][2]), 36526.975289351851, places=9)
        self.assertEqual(sheets[2], {})
        self.assertEqual(sheets[3]["AA10"][2], "AA10")
        self.assertIn("<dc:title>Household budget</dc:title>", core)
        self.assertIn("<dc:creator>Ann Author</dc:creator>", core)
        self.assertIn("<cp:keywords>budget, example</cp:keywords>", core)
        self.assertIn('<dcterms:created xsi:type="dcterms:W3CDTF">2002-11-04T09:30:15Z</dcterms:created>', core)
        self.assertIn('<dcterms:modified xsi:type="dcterms:W3CDTF">2003-02-28T16:45:00Z</dcterms:modified>', core)
        self.assertIn("<cp:lastModifiedBy>Ed Editor</cp:lastModifiedBy>", core)
        # Printed and the revision have places of their own, the editing time
        # in minutes too (545 for 09:05:07), its seconds by name.
        self.assertIn("<cp:lastPrinted>2003-03-01T08:02:03Z</cp:lastPrinted>", core)
        self.assertIn("<cp:revision>3</cp:revision>", core)
        with zipfile.ZipFile(out) as z:
            self.assertIn("<TotalTime>545</TotalTime>", z.read("docProps/app.xml").decode("utf-8"))
        self.assertIn('name="Editing time"><vt:lpwstr>09:05:07</vt:lpwstr>', custom)
        for name in ("Modified", "Printed", "Revision"):
            self.assertNotIn('name="%s' % name, custom)  # in the core properties, not twice
        self.assertIn('name="Department"><vt:lpwstr>Accounts</vt:lpwstr>', custom)
        self.assertIn('name="Version 2"><vt:lpwstr>2003-02-28T16:45:00 Ed Editor: figures checked</vt:lpwstr>', custom)
        self.assertNoLeftovers()

    def test_xlsx_core_properties_hold_only_what_the_document_records(self):
        out = self.path("plain.xlsx")
        self.assertEqual(run(document("windows-1252"), "-o", out)[0], 0)
        core = read_xlsx(out)[3]
        for absent in ("lastModifiedBy", "dcterms:modified", "dcterms:created", "dc:creator"):
            self.assertNotIn(absent, core)

    def test_xlsx_custom_property_too_long_is_shortened_with_a_note(self):
        out = self.path("long.xlsx")
        status, _, err = run(document("long-version-comment"), "-o", out)
        self.assertEqual(status, 0, err)
        self.assertIn('note: the custom property "Version 1" was shortened to 255 characters', err)
        _, _, _, core, custom = read_xlsx(out)
        self.assertIn("2007-03-20T17:16:44Z", core)
        value = re.search(r'name="Version 1"><vt:lpwstr>([^<]*)</vt:lpwstr>', custom).group(1)
        self.assertEqual(value, ("2007-03-21T00:00:00 Ann: " + "c" * 300)[:254] + "\u2026")
        self.assertNoLeftovers()

    def test_info_summarises(self):
        status, out, err = run(document("example"), "-f", "info")
        self.assertEqual((status, err), (0, ""))
        for line in ["example.sdc", "  Character set  Windows-1252 (recorded in the document)",
                     "  Title          Household budget", "  User fields    1", "    1. Department: Accounts",
                     "  Created        2002-11-04T09:30:15", "  Modified       2003-02-28T16:45:00",
                     "    2. 2003-02-28T16:45:00  Ed Editor: figures checked",
                     '    1. "Budget": 6 rows x 3 columns, 13 cells',
                     '  Sheets         4, 3 with cells', '    3. "Empty": no cells',
                     '    4. "Wide": 10 rows x 27 columns, 4 cells']:
            self.assertIn(line + "\n", out)

    def test_trace_is_the_call_stream(self):
        status, out, err = run(document("example"), "-f", "trace")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("= VwStreamOpen 0\nOutSectionType 1 0 0\nOutSectionName \"Budget\"\n"))
        self.assertTrue(out.endswith("= VwStreamSection 0\n"))

    def test_format_from_the_output_name(self):
        for name, check in (("a.json", lambda b: json.loads(b)), ("a.csv", lambda b: b.startswith("Item,")),
                            ("a.tsv", lambda b: b.startswith("Item\t")),
                            ("a.trace", lambda b: b.startswith("= VwStreamOpen"))):
            status, _, err = run(document("example"), "-o", self.path(name), "-q")
            self.assertEqual(status, 0, err)
            with open(self.path(name), encoding="utf-8") as f:
                self.assertTrue(check(f.read()), name)

    def test_json_output_streams(self):
        # A document of 32000 x 256 cells holds one: the output stays small.
        status, out, _ = run(document("sparse"), "-f", "json")
        self.assertEqual(status, 0)
        data = json.loads(out)["sheets"][0]
        self.assertEqual((data["rows"], data["columns"]), (32000, 256))
        self.assertEqual(data["data"][31999][255], "corner")
        self.assertLess(len(out), 500000)


# ---- Real files, read in place -------------------------------------------------

class Samples(TempDirTest):
    def test_every_format_on_every_sample(self):
        for name in SAMPLES:
            with self.subTest(sample=name):
                status, out, err = run(sample(name), "-f", "json")
                self.assertEqual((status, err), (0, ""))
                doc = json.loads(out)
                self.assertTrue(doc["sheets"])
                for fmt in ("csv", "tsv", "info", "trace"):
                    status, out, err = run(sample(name), "-f", fmt, "-q")
                    self.assertEqual((status, err), (0, ""), fmt)
                    self.assertTrue(out)
                out_file = self.path(name + ".xlsx")
                status, _, err = run(sample(name), "-o", out_file)
                self.assertEqual((status, err), (0, ""))
                names, sheets, _, _, _ = read_xlsx(out_file)
                self.assertEqual(names, [s["name"] for s in doc["sheets"]])
                self.assertEqual(sum(len(s) for s in sheets),
                                 sum(1 for s in doc["sheets"] for r in s["data"] for v in r if v is not None))

    def test_mac_file(self):
        status, out, _ = run(sample("nimp-calc31.sdc"), "-f", "csv")
        self.assertEqual(status, 0)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertEqual(rows[0], ["A1", "B1", "C1", "1", "2", "1+2", "0.1+abs(3)"])
        self.assertEqual(rows[1], ["A1", "B1", "C1", "1", "2", "3", "3.1"])
        self.assertEqual([r[0] for r in rows[4:6]], ["big row", "small row"])
        self.assertIn("Mac Roman (recorded in the document)", run(sample("nimp-calc31.sdc"), "-f", "info")[1])

    def test_single_cell_file_with_sheets_without_cells(self):
        status, out, err = run(sample("example-calc52.sdc"))
        self.assertEqual((status, out), (0, "This is an example StarOffice 5.2 spreadsheet.\n"))
        self.assertIn('wrote the first of several sheets, "Tabelle1"', err)
        # The sheets without cells are sheets of the document: counted, named, written.
        self.assertEqual(run(sample("example-calc52.sdc"), "--sheet", "3")[:2], (0, ""))
        status, out, err = run(sample("example-calc52.sdc"), "--sheet", "Tabelle2")
        self.assertEqual((status, out), (0, ""))
        self.assertIn('sheet 2 "Tabelle2" holds no cells', err)
        self.assertEqual(run(sample("example-calc52.sdc"), "--sheet", "4")[0], 1)
        out_dir = self.path("sheets")
        status, _, err = run(sample("example-calc52.sdc"), "--all-sheets", "-o", out_dir + "/")
        self.assertEqual((status, err), (0, ""))
        files = {n: open(os.path.join(out_dir, n), "rb").read() for n in sorted(os.listdir(out_dir))}
        self.assertEqual(files, {"example-calc52-Tabelle1.csv": b"This is an example StarOffice 5.2 spreadsheet.\n",
                                 "example-calc52-Tabelle2.csv": b"", "example-calc52-Tabelle3.csv": b""})
        # Without the workbook calls only the sheet with cells is seen.
        status, out, err = run(sample("example-calc52.sdc"), "--no-workbook-calls")
        self.assertEqual((status, out, err), (0, "This is an example StarOffice 5.2 spreadsheet.\n", ""))

    def test_xlsx_keeps_sizes_truth_values_and_every_sheet(self):
        def layout(path, index):
            """Column widths by column letter range, row heights by row number, and the default height."""
            with zipfile.ZipFile(path) as z:
                root = ET.fromstring(z.read(f"xl/worksheets/sheet{index}.xml"))
            fmt = root.find("m:sheetFormatPr", NS)
            widths = {(int(c.get("min")), int(c.get("max"))): float(c.get("width"))
                      for c in root.iter("{%s}col" % NS["m"])}
            heights = {int(r.get("r")): float(r.get("ht")) for r in root.iter("{%s}row" % NS["m"]) if r.get("ht")}
            return widths, heights, float(fmt.get("defaultRowHeight"))

        out = self.path("nimp.xlsx")
        self.assertEqual(run(sample("nimp-calc31.sdc"), "-o", out)[0], 0)
        _, heights, default = layout(out, 1)
        self.assertEqual((heights.get(5), heights.get(6), default), (35, 10, 14.85))
        # A document that names no font: every cell in the pool's own, text and numbers alike.
        self.assertEqual([cell_font(out, 1, ref) for ref in ("A1", "D1", "G2")], [("Times New Roman", 10)] * 3)
        for name in ("cellformats-calc4.sdc", "cellformats-calc5.sdc"):
            with self.subTest(sample=name):
                out = self.path(name + ".xlsx")
                status, _, err = run(sample(name), "-o", out)
                self.assertEqual((status, err), (0, ""))
                names, sheets, _, _, _ = read_xlsx(out)
                self.assertEqual(names, ["Font", "Number Format", "Alignment", "Protection", "Border", "Fill"])
                widths, _, _ = layout(out, 2)
                # Number Format: A 21.8 characters, B:C 15.1, as another reader gives them.
                self.assertAlmostEqual(widths[(1, 1)], 21.82, delta=0.15)
                self.assertAlmostEqual(widths[(2, 3)], 15.06, delta=0.15)
                _, heights, _ = layout(out, 3)
                self.assertEqual(heights.get(27), 90)
                # =TRUE(): its formula with the cached result, a truth value; the only one.
                self.assertEqual((sheets[2]["E17"][0], sheets[2]["E17"][2]), ("b", "1"))
                self.assertEqual([c for c, (t, _, _) in sheets[2].items() if t == "b"], ["E17"])
                with zipfile.ZipFile(out) as z:
                    alignment = ET.fromstring(z.read("xl/worksheets/sheet3.xml"))
                    styles = z.read("xl/styles.xml").decode("utf-8")
                merges = {m.get("ref") for m in alignment.iter("{%s}mergeCell" % NS["m"])}
                self.assertEqual(merges, {"F11:G11", "F13:G13", "B40:B41", "D40:E40", "G40:H41", "B43:B44",
                                          "D43:E43", "G43:H44"})
                # The fonts the document uses, each with its size; a fill of the Fill sheet.
                for font in ('<b/><i/><sz val="18"/><color rgb="FF000000"/><name val="Times New Roman"/>',
                             '<name val="Courier New"/>', '<name val="Arial"/>', "<strike/>", '<u val="double"/>'):
                    self.assertIn(font, styles)
                self.assertIn('<fgColor rgb="FF9999FF"/>', styles)
                # Black fills (Fill A7) are black, not fills of no colour.
                self.assertIn('<fgColor rgb="FF000000"/>', styles)
                # Empty cells below the last row with values keep their fill or border: Alignment
                # row 44 (A44 grey, inside B43:B44), Border row 21.
                with zipfile.ZipFile(out) as z:
                    border = ET.fromstring(z.read("xl/worksheets/sheet5.xml"))
                for sheet, row, cells in ((alignment, "44", ["A44", "B44", "C44", "D44", "E44", "F44", "G44", "H44"]),
                                          (border, "21", ["B21", "D21", "F21", "H21", "J21", "L21"])):
                    found = [r for r in sheet.iter("{%s}row" % NS["m"]) if r.get("r") == row]
                    self.assertEqual([c.get("r") for c in found[0]] if found else [], cells)
        out = self.path("example.xlsx")
        self.assertEqual(run(sample("example-calc52.sdc"), "-o", out)[0], 0)
        names, sheets, _, _, _ = read_xlsx(out)
        self.assertEqual((names, sheets[1], sheets[2]), (["Tabelle1", "Tabelle2", "Tabelle3"], {}, {}))
        self.assertEqual(cell_font(out, 1, "A1"), ("Times New Roman", 10))

    def test_files_another_reader_cannot_open_give_the_whole_workbook(self):
        # Another reader opens these copies of a sample as an empty sheet,
        # with its sheets but no cells, or without its styles. Each workbook
        # is the sample's own: every sheet, its cells, styles, merged areas
        # and sizes.
        def parts(path):
            with zipfile.ZipFile(path) as z:
                return {n: z.read(n) for n in z.namelist() if n.startswith("xl/")}

        # The samples whose streams lie in regular sectors (the style body's
        # copy of the 5.2 file loses nothing the other reader shows: its one
        # cell has the default style).
        for name in ("cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc"):
            whole = self.path("whole.xlsx")
            self.assertEqual(run(sample(name), "-o", whole)[0], 0)
            expected = parts(whole)
            for what, data in document_variants(read_bytes(sample(name))):
                with self.subTest(sample=name, copy=what):
                    copy, out = self.path("copy.sdc"), self.path("copy.xlsx")
                    with open(copy, "wb") as f:
                        f.write(data)
                    status, _, err = run(copy, "-o", out)
                    if what in ("the stream cut after its last sheet", "the document body longer than its stream"):
                        # The stream ends before the body's records do: every sheet
                        # comes, with a warning that what lay past the end (other
                        # sheets, perhaps) cannot be known.
                        self.assertEqual(status, 3, err)
                        self.assertEqual(err, "sdcconv: %s: warning: the document stream ends at offset 0x%s" % (
                            copy, err.split(" offset 0x", 1)[1]))
                        self.assertIn("before the end its records give: what lay after sheet ", err)
                    else:
                        self.assertEqual((status, err), (0, ""))
                    got = parts(out)
                    self.assertEqual(sorted(got), sorted(expected))
                    for part in expected:
                        self.assertEqual(got[part], expected[part], part)

    def test_number_formats_of_constant_cells(self):
        if "OutDataCell 2 0 1" not in run(sample("cellformats-calc5.sdc"), "-f", "trace", "--cell-formats")[1]:
            self.skipTest("this filter gives constant cells no date formats (option 113)")
        for name in ("cellformats-calc4.sdc", "cellformats-calc5.sdc"):
            with self.subTest(sample=name):
                status, out, _ = run(sample(name), "--sheet", "Number Format")
                self.assertEqual(status, 0)
                rows = list(csv.reader(io.StringIO(out, newline="")))
                self.assertEqual(rows[0][0], "CELL FORMAT TEST DOCUMENT")
                self.assertEqual(rows[6][1], "1234.5678")
                for r in rows[28:35]:
                    self.assertEqual(r[1:3] + r[4:6], ["2003-02-01", "1999-12-31", "04:05:06", "23:24:25"])
                plain = list(csv.reader(io.StringIO(run(sample(name), "--sheet", "2", "--no-cell-formats")[1],
                                                    newline="")))
                self.assertEqual(plain[28][1:3], ["37653", "36525"])
                self.assertEqual(plain[28][5], "1.9752893518518517")
                # The trace stays the plain call stream unless asked.
                trace = run(sample(name), "-f", "trace")[1]
                self.assertNotIn("OutDataCell 2 0 1", trace)
                self.assertIn("OutDataCell 2 0 1", run(sample(name), "-f", "trace", "--cell-formats")[1])
                names, sheets, styles, _, _ = read_xlsx(self.xlsx(name))
                # Each style's own code: built-in keys as the labels beside
                # them give them (43 E32, 44 F35), the table's French codes in
                # workbook syntax. E29:F35 are times that carry a whole day,
                # shown through their own codes as the document shows them.
                for cell, code in [("B29", "m/d/yy"), ("F35", "[hh]:mm:ss"), ("B30", "yyyy-mm-dd"),
                                   ("E29", "h:mm:ss AM/PM"), ("E32", "hh:mm:ss AM/PM"), ("E30", "hh:mm:ss"),
                                   ("B32", "ddd"), ("B33", "dddd"), ("E34", "mm:ss.00"),
                                   ("E9", "0.00;[Red]-0.00"), ("B11", "#,##0.00"),
                                   ("B23", "#,##0 ?????/?????"), ("E16", "0.00%")]:
                    self.assertEqual(number_format(styles, sheets[1][cell][1]), code, cell)
                formats = json.loads(run(sample(name), "-f", "json")[1])["sheets"][1]
                self.assertEqual(formats["formats"]["28"][1:3], ["m/d/yy", "m/d/yy"])
                self.assertEqual(formats["types"]["28"][1:3], ["date", "date"])

    def test_as_shown_every_cell_as_the_document_shows_it(self):
        # Each format beside its label, the other program's own "as shown"
        # export the same but where it cannot place a format (E7:F7, E20:F25,
        # where the file keeps the general format) and for the built-in keys
        # 43 and 44 (E32:F32, E35:F35), which follow the labels here.
        for name in ("cellformats-calc4.sdc", "cellformats-calc5.sdc"):
            with self.subTest(sample=name):
                status, out, err = run(sample(name), "--sheet", "Number Format", "--as-shown")
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, AS_SHOWN_NUMBER_FORMAT)
                status, out, _ = run(sample(name), "--sheet", "2", "--as-shown", "--locale", "document", "-f", "tsv")
                rows = out.split("\n")
                self.assertEqual(rows[10], "#,##0.00\t1\u00a0234,57\t-1\u00a0234,57\t#,##0.00;[Red]-#,##0.00\t"
                                           "1\u00a0234,57\t-1\u00a0234,57")
                self.assertEqual(rows[32].split("\t")[1:3], ["samedi", "vendredi"])

    def xlsx(self, name):
        out = self.path(name + ".xlsx")
        self.assertEqual(run(sample(name), "-o", out)[0], 0)
        return out

    def test_all_sheets_of_a_sample(self):
        out = self.path("sheets")
        status, _, err = run(sample("cellformats-calc5.sdc"), "--all-sheets", "-o", out)
        # Number Format E29:F35 are times of a day and more: CSV says it writes their time of day.
        self.assertEqual((status, err), (0, "sdcconv: %s: note: 14 times carry whole days besides the time of day, "
                                            "which alone is written (JSON gives the days beside it, a workbook keeps "
                                            "the whole value)\n" % sample("cellformats-calc5.sdc")))
        self.assertEqual(sorted(os.listdir(out)), sorted(
            "cellformats-calc5-%s.csv" % s for s in
            ["Font", "Number Format", "Alignment", "Protection", "Border", "Fill"]))


# ---- Many sheets and many files -----------------------------------------------

class ManyOutputs(TempDirTest):
    def test_a_pipe_or_a_device_as_output_is_written_into_never_replaced(self):
        # Run as root, replacing /dev/null with a regular file would break the machine.
        expected = run(document("example"), "-f", "json")[1]
        pipe = self.path("pipe")
        os.mkfifo(pipe)
        got = []
        reader = threading.Thread(target=lambda: got.append(read_bytes(pipe)), daemon=True)
        reader.start()
        status, _, err = run(document("example"), "-f", "json", "-o", pipe)
        reader.join(30)
        self.assertEqual(status, 0, err)
        self.assertEqual([g.decode("utf-8") for g in got], [expected])
        self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
        # A name for standard output (as /dev/stdout is, a link to /proc/self/fd/1) is
        # written into, onto a pipe or into the file it was sent to; the link stays.
        stdout = self.path("stdout.xlsx")
        os.symlink("/proc/self/fd/1", stdout)
        piped = subprocess.run([ARGS.sdcconv, sample("cellformats-calc5.sdc"), "-o", stdout],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        redirected = self.path("redirected.xlsx")
        with open(redirected, "wb") as f:
            self.assertEqual(run(sample("cellformats-calc5.sdc"), "-o", stdout, stdout=f)[0], 0)
        self.assertTrue(os.path.islink(stdout))
        with open(self.path("piped.xlsx"), "wb") as f:
            f.write(piped.stdout)
        for path in (self.path("piped.xlsx"), redirected):
            self.assertEqual(len(read_xlsx(path)[0]), 6, path)
        null = self.path("null")
        try:
            os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("cannot make a device node here")
        for fmt in ("csv", "json", "xlsx"):
            self.assertEqual(run(document("example"), "-f", fmt, "-o", null, "-q")[0], 0, fmt)
            self.assertTrue(stat.S_ISCHR(os.lstat(null).st_mode), fmt)
        self.assertNoLeftovers()

    def test_a_fifo_socket_or_device_planted_in_an_output_folder_is_refused(self):
        out = self.path("out")
        os.makedirs(out)
        os.mkfifo(os.path.join(out, "example.csv"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(os.path.join(out, "dates.csv"))
        planted = {"example": "a FIFO (named pipe)", "dates": "a socket"}
        try:
            os.mknod(os.path.join(out, "sparse.csv"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            planted["sparse"] = "a device"
        except PermissionError:
            pass
        os.mkfifo(os.path.join(out, "many-sheets-S2.csv"))
        inputs = [document(n) for n in planted] + [document("no-cells"), document("shared-texts")]
        status, _, err = run(*inputs, "-o", out + "/")  # never waits for a reader
        self.assertEqual(status, 1)
        for name, what in planted.items():
            self.assertIn("sdcconv: %s: cannot write %s: it is %s, not a file" % (
                document(name), os.path.join(out, name + ".csv"), what), err)
        self.assertTrue(os.path.getsize(os.path.join(out, "shared-texts.csv")) > 0)  # the rest went on
        self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(out, "example.csv")).st_mode))
        # A sheet's file of --all-sheets, too: the document fails whole.
        status, _, err = run(document("many-sheets"), "--all-sheets", "-o", out)
        self.assertEqual(status, 1)
        self.assertIn("many-sheets-S2.csv: it is a FIFO (named pipe), not a file", err)
        self.assertFalse(os.path.exists(os.path.join(out, "many-sheets-S1.csv")))
        self.assertNoLeftovers()

    def test_hostile_sheet_names_stay_inside_the_directory(self):
        out = self.path("out")
        status, _, err = run(document("hostile-names"), "--all-sheets", "-o", out)
        self.assertEqual((status, err), (0, ""))
        files = sorted(os.listdir(out))
        self.assertEqual(len(files), 16)
        self.assertEqual(len({f.lower() for f in files}), 16)
        for f in files:
            self.assertTrue(f.startswith("hostile-names-") and f.endswith(".csv"), f)
            self.assertNotIn("..", f)
            self.assertFalse(re.search(r"[\x00-\x1f\x7f/\\]", f), f)
            self.assertTrue(os.path.isfile(os.path.join(out, f)))
        for expected in ("hostile-names-a_b.csv", "hostile-names-dup.csv", "hostile-names-dup-2.csv",
                         "hostile-names-DUP-3.csv", "hostile-names-_hidden.csv", "hostile-names-sheet3.csv"):
            self.assertIn(expected, files)
        # Nothing was written anywhere else.
        self.assertEqual(os.listdir(self.dir), ["out"])
        # Each file holds its own sheet: the numbers 0 to 14 and the long one's text.
        contents = sorted(read_bytes(os.path.join(out, f)).decode("utf-8") for f in files)
        self.assertEqual(contents, sorted(["%d\n" % i for i in range(15)] + ["long\n"]))

    def test_hostile_sheet_names_in_a_workbook(self):
        out = self.path("hostile.xlsx")
        self.assertEqual(run(document("hostile-names"), "-o", out)[0], 0)
        names = read_xlsx(out)[0]
        self.assertEqual(len(names), 16)
        self.assertEqual(len({n.lower() for n in names}), 16)
        for n in names:
            self.assertTrue(0 < len(n) <= 31, n)
            self.assertFalse(re.search(r"[\[\]:*?/\\\x00-\x1f]", n), n)
            self.assertFalse(n.startswith("'") or n.endswith("'"), n)
            self.assertNotEqual(n.lower(), "history")

    def test_several_inputs_one_failing(self):
        out = self.path("out")
        inputs = [document("example"), document("protected"), sample("nimp-calc31.sdc"), document("dates")]
        status, _, err = run(*inputs, "-f", "json", "-o", out, "-j", "3")
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 2)
        self.assertIn("protected.sdc: the document is password protected", err)
        self.assertTrue(err.endswith("\nsdcconv: converted 3 of 4 files\n"), err)  # the last line, always
        self.assertEqual(sorted(os.listdir(out)), ["dates.json", "example.json", "nimp-calc31.json"])
        for f in os.listdir(out):
            json.loads(read_bytes(os.path.join(out, f)))

    def test_parallel_output_is_the_serial_output(self):
        inputs = [document(n) for n in ("example", "hostile-names", "mac-roman", "windows-1252", "dates",
                                        "sparse")] + [sample(n) for n in SAMPLES]
        for fmt in ("csv", "json", "info"):
            outputs = []
            for jobs in ("1", "6"):
                out = self.path(fmt + jobs)
                status, _, err = run(*inputs, "-f", fmt, "-o", out, "-j", jobs, "-q")
                self.assertEqual((status, err), (0, ""))
                outputs.append({f: read_bytes(os.path.join(out, f)) for f in os.listdir(out)})
            self.assertEqual(len(outputs[0]), len(inputs))
            self.assertEqual(outputs[0], outputs[1], fmt)
        books = []
        for jobs in ("1", "6"):
            out = self.path("xlsx" + jobs)
            status, _, err = run(*inputs, "-f", "xlsx", "-o", out, "-j", jobs, "-q")
            self.assertEqual((status, err), (0, ""))
            # Sheet names, cells, formats, custom properties (core.xml holds the time of making).
            books.append({f: [read_xlsx(os.path.join(out, f))[i] for i in (0, 1, 2, 4)] for f in os.listdir(out)})
        self.assertEqual(books[0], books[1])

    def test_jobs_count_the_cpus_the_process_may_run_on(self):
        # -j 0 takes one job per CPU of the affinity mask, not per CPU of the
        # machine; --help says how many that is.
        if not shutil.which("taskset"):
            self.skipTest("taskset (util-linux) is not installed")
        allowed = sorted(os.sched_getaffinity(0))
        inputs = [document(n) for n in ("example", "dates", "sparse")]
        for cpus in (allowed[:1], allowed[:2]):
            mask = ",".join(map(str, cpus))
            done = subprocess.run(["taskset", "-c", mask, ARGS.sdcconv, "--help"], capture_output=True, text=True,
                                  timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("process may run on, here %d)" % len(cpus), done.stdout)
            out = self.path("cpus" + mask)
            done = subprocess.run(["taskset", "-c", mask, ARGS.sdcconv, *inputs, "-o", out + "/", "-j", "0", "-q"],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertEqual(len(os.listdir(out)), len(inputs))

    def test_inputs_of_the_same_name(self):
        for d in ("a", "b"):
            os.makedirs(self.path(d))
            shutil.copy(document("windows-1252"), self.path(d, "x.sdc"))
        a, b, out = self.path("a", "x.sdc"), self.path("b", "x.sdc"), self.path("out")
        status, _, err = run(a, b, "-o", out)
        self.assertEqual((status, err), (0, "sdcconv: note: %s is written to %s (%s, of the same name, to %s)\n"
                                            "sdcconv: converted 2 of 2 files\n"
                                         % (b, os.path.join(out, "x-2.csv"), a, os.path.join(out, "x.csv"))))
        self.assertEqual(run(a, b, "-o", out, "-q")[2], "")
        self.assertEqual(sorted(os.listdir(out)), ["x-2.csv", "x.csv"])
        status, _, err = run(a, b, "-o", self.path("sheets"), "--all-sheets")
        self.assertEqual(status, 0, err)
        self.assertIn("note: %s's sheets are written as %s (%s, of the same name, as %s)"
                      % (b, os.path.join(self.path("sheets"), "x-2-SHEET.csv"), a,
                         os.path.join(self.path("sheets"), "x-SHEET.csv")), err)
        self.assertEqual(sorted(os.listdir(self.path("sheets"))), ["x-2-K\u00e4se.csv", "x-K\u00e4se.csv"])

    def test_several_summaries_to_standard_output_in_order(self):
        status, out, _ = run(document("dates"), document("example"), sample("nimp-calc31.sdc"), "-f", "info",
                             "-j", "4")
        self.assertEqual(status, 0)
        heads = [line for line in out.splitlines() if line and not line.startswith(" ")]
        self.assertEqual(heads, ["dates.sdc", "example.sdc", "nimp-calc31.sdc"])

    def test_no_progress_bar_when_not_a_terminal(self):
        status, _, err = run(*[document("example")] * 1, "-o", self.path("o.csv"), "--progress", "-q")
        self.assertEqual(status, 0)
        status, _, err = run(document("example"), "-o", self.path("p.csv"), "-q")
        self.assertEqual(err, "")


# ---- Character sets ---------------------------------------------------------

class CommandLine(TempDirTest):
    def test_standard_input(self):
        with open(document("example"), "rb") as f:
            status, out, err = run("-", "-q", stdin=f)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, run(document("example"), "-q")[1])
        with open(document("example"), "rb") as f:
            status, _, err = run("-", "-f", "json", "-o", self.path("out") + "/", stdin=f)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(os.listdir(self.path("out")), ["stdin.json"])
        status, out, err = run("-", stdin=subprocess.DEVNULL)
        self.assertEqual((status, out), (1, ""))
        self.assertTrue(err.startswith("sdcconv: standard input: "), err)
        self.assertEqual(run("-", "-", stdin=subprocess.DEVNULL)[0], 2)
        # Standard input is held in memory: an endless one ends at the limit.
        with open("/dev/zero", "rb") as f:
            status, out, err = run("-", "--max-memory", "4M", stdin=f)
        self.assertEqual((status, out), (1, ""))
        self.assertIn("standard input: stopped: the document needs more memory than the --max-memory limit", err)

    def test_list_sheets(self):
        status, out, err = run(document("example"), "--list-sheets")
        self.assertEqual((status, out, err), (0, "Budget\nLog\nEmpty\nWide\n", ""))  # as --sheet numbers them
        # Several inputs: each line names its file, as grep does.
        example, dates = document("example"), document("dates")
        status, out, _ = run(example, dates, "--list-sheets", "-q")
        self.assertEqual((status, out), (0, "".join("%s: %s\n" % (f, n) for f, n in (
            (example, "Budget"), (example, "Log"), (example, "Empty"), (example, "Wide"), (dates, "Times")))))
        with open(example, "rb") as f:
            status, out, _ = run("-", dates, "--list-sheets", "-q", stdin=f)
        self.assertTrue(out.startswith("(standard input): Budget\n"), out)

    def test_date_format(self):
        status, out, err = run(document("example"), "--sheet", "Log", "--date-format", "%d.%m.%Y %H:%M", "-f", "tsv")
        self.assertEqual((status, err), (0, ""))
        # Dates and date-times in the pattern; a time of day stays as it was.
        self.assertEqual(out.split("\n")[1], "31.12.1999 00:00\t04:05:06\t01.01.2000 23:24\tok")
        status, out, _ = run(document("example"), "--date-format", "%A %j")
        self.assertIn("Saturday 032", out)  # 1 February 2003
        self.assertEqual(run(document("example"), "-f", "json", "--date-format", "%Y")[0], 2)

    def test_json_names_a_file_that_is_no_utf8(self):
        name = os.path.join(os.fsencode(self.dir), b"caf\xe9 \xff.sdc")
        shutil.copy(document("example"), name)
        done = subprocess.run([ARGS.sdcconv, name, b"-f", b"json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode("utf-8")  # valid UTF-8 throughout
        self.assertIn('"file": "caf\\udce9 \\udcff.sdc"', text)
        self.assertEqual(os.fsencode(json.loads(text)["file"]), b"caf\xe9 \xff.sdc")  # and back to the bytes

    def test_progress_into_a_pipe_is_plain_lines(self):
        inputs = []
        for i in range(12):
            inputs.append(self.path("m%d.sdc" % i))
            shutil.copy(document("many-sheets"), inputs[-1])
        status, _, err = run(*inputs, "-f", "xlsx", "-o", self.path("out") + "/", "-j", "1", "--progress")
        self.assertEqual(status, 0, err)
        self.assertNotIn("\r", err)
        self.assertNotIn("\x1b", err)
        lines = err.splitlines()
        self.assertEqual(lines[-1], "sdcconv: converted 12 of 12 files")
        self.assertTrue(all(re.fullmatch(r"sdcconv: \d+ of 12 files, \d+%, \d+ s", l) for l in lines[:-1]), lines)

    def test_quiet_hides_the_bar_on_a_terminal(self):
        import pty
        inputs = []
        for i in range(12):
            inputs.append(self.path("m%d.sdc" % i))
            shutil.copy(document("many-sheets"), inputs[-1])
        for quiet in (False, True):
            main, terminal = pty.openpty()
            # Every sheet into a file of its own: long enough for the bar to show.
            args = [ARGS.sdcconv, *inputs, "--all-sheets", "-o", self.path("out%d" % quiet) + "/", "-j", "1"]
            child = subprocess.Popen(args + (["-q"] if quiet else []), stdout=subprocess.DEVNULL, stderr=terminal)
            os.close(terminal)
            seen = b""
            while True:
                try:
                    piece = os.read(main, 4096)
                except OSError:
                    break
                if not piece:
                    break
                seen += piece
            self.assertEqual(child.wait(), 0)
            os.close(main)
            if quiet:
                self.assertEqual(seen, b"")
            else:
                self.assertIn(b"\r\x1b[K[", seen)

    def test_interruption_removes_every_temporary(self):
        # Sheets of many documents, each written and parked under a hidden
        # name until its document is through; and workbooks, whose
        # temporaries live in TMPDIR.
        inputs = []
        for i in range(20):
            inputs.append(self.path("m%d.sdc" % i))
            shutil.copy(document("many-sheets"), inputs[-1])
        scratch = self.path("scratch")
        os.makedirs(scratch)
        for signal_number, status, extra in ((signal.SIGINT, 130, ["--all-sheets"]),
                                             (signal.SIGTERM, 143, ["-f", "xlsx", "-j", "2"])):
            out = self.path("out-%d" % status)
            env = dict(os.environ, TMPDIR=scratch)
            child = subprocess.Popen([ARGS.sdcconv, *inputs, "-o", out + "/", "-q", *extra], env=env,
                                     stderr=subprocess.PIPE)
            # The signal goes in once the run has made its first file, so that it
            # lands in the middle of the work whatever the machine's load.
            deadline = time.monotonic() + 60
            while not (os.listdir(scratch) or (os.path.isdir(out) and os.listdir(out))):
                self.assertIsNone(child.poll(), "the run ended before it wrote anything")
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            child.send_signal(signal_number)
            _, err = child.communicate(timeout=60)
            self.assertEqual(child.returncode, status, err)
            self.assertNoLeftovers(out)
            self.assertEqual(os.listdir(scratch), [])

    def test_what_a_killed_run_leaves_is_removed_later(self):
        inputs = []
        for i in range(20):
            inputs.append(self.path("m%d.sdc" % i))
            shutil.copy(document("many-sheets"), inputs[-1])
        out = self.path("out")
        child = subprocess.Popen([ARGS.sdcconv, *inputs, "-o", out + "/", "-q", "--all-sheets"],
                                 stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not (os.path.isdir(out) and any(".part-" in n for n in os.listdir(out))):
            self.assertIsNone(child.poll(), "the run ended before it parked a sheet")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        child.kill()
        child.wait(60)
        # Hidden, marked with the run that made them, beside its lock file.
        left = [n for n in os.listdir(out) if n.startswith(".")]
        owners = {re.match(r"\.sdcconv-(p\d+t[0-9a-z]+r[0-9a-z]{4})\.lock$", n).group(1)
                  for n in left if n.startswith(".sdcconv-")}
        self.assertEqual(len(owners), 1, left[:5])
        self.assertTrue(all(".part-%s-" % next(iter(owners)) in n for n in left if not n.startswith(".sdcconv-")))
        # A document the run was putting in place when it was killed, as
        # its journal lists it: one more file of it, a sheet already in place.
        done = self.path("out", "m0-S1.csv")
        with open(done, "w") as f:
            f.write("0\n")
        kept = self.path("out", "kept.csv")  # listed, but since replaced by another file
        with open(kept, "w") as f:
            f.write("mine\n")
        entry = lambda path, inode: "%d %d %d %d %s\n" % (os.stat(path).st_dev, inode, os.path.getsize(path),
                                                          len(os.path.basename(path)), os.path.basename(path))
        with open(self.path("out", ".m0.part-%s-AbCdEf.journal" % next(iter(owners))), "w") as f:
            f.write(entry(done, os.stat(done).st_ino) + entry(kept, os.stat(kept).st_ino + 1))
        status, _, err = run("--clean", out)
        self.assertEqual(status, 0)
        self.assertRegex(err, r"^sdcconv: removed \d+ temporary files and \d+ files? of documents whose conversion "
                              r"was stopped before all of their files were in place, left in %s by runs that ended "
                              r"unfinished\n$" % re.escape(out))
        names = os.listdir(out)
        self.assertEqual([n for n in names if n.startswith(".")], [])
        self.assertIn("kept.csv", names)
        self.assertNotIn("m0-S1.csv", names)
        # Every document has all its sheets' files, or none.
        for i in range(20):
            sheets = [n for n in names if n.startswith("m%d-" % i)]
            self.assertIn(len(sheets), (0, 1100), i)
        self.assertEqual(run("--clean", out), (0, "", "sdcconv: %s: nothing left by runs that ended unfinished\n" % out))
        # A later run into the folder does the same, with a note.
        with open(self.path("out", ".x.csv.part-%s-QwErTy" % next(iter(owners))), "w") as f:
            f.write("left")
        status, _, err = run(document("example"), "-o", out + "/")
        self.assertEqual(status, 0, err)
        self.assertIn("sdcconv: note: removed 1 temporary file, left in %s/ by runs that ended unfinished" % out, err)
        self.assertEqual([n for n in os.listdir(out) if n.startswith(".")], [])
        self.assertEqual(run("--clean", self.path("nope"))[0], 1)

class CharacterSets(TempDirTest):
    def test_recorded_sets(self):
        doc = json.loads(run(document("mac-roman"), "-f", "json")[1])
        self.assertEqual(doc["properties"]["title"], "Gräße")
        self.assertEqual(doc["sheets"][0]["name"], "Ärger")
        self.assertEqual(doc["sheets"][0]["data"], [["Käse €"]])
        doc = json.loads(run(document("windows-1252"), "-f", "json")[1])
        self.assertEqual(doc["sheets"][0]["name"], "Käse")
        self.assertEqual(doc["sheets"][0]["data"], [["€ 5, “quoted”", "tab\there", 0.1]])

    def test_multi_byte_sets(self):
        status, out, err = run(document("shift-jis"), "-f", "json")
        self.assertEqual((status, err), (0, ""))
        doc = json.loads(out)
        self.assertEqual(doc["properties"]["title"], "日本")
        self.assertEqual(doc["sheets"][0]["name"], "日")
        # the second text ends in half a character: only that becomes U+FFFD
        self.assertEqual(doc["sheets"][0]["data"], [["日本", "本\ufffd"]])
        info = run(document("shift-jis"), "-f", "info")[1]
        self.assertIn("Character set  SHIFT_JIS (recorded in the document)", info)

    def test_a_set_the_host_cannot_decode_falls_back_and_says_so(self):
        status, out, err = run(document("mac-arabic"))
        self.assertEqual((status, out), (0, "café\n"))
        self.assertIn("mac-arabic.sdc: note: the document records Mac Arabic, code 41, which this host cannot "
                      "decode; texts read as Windows-1252", err)
        self.assertEqual(run(document("mac-arabic"), "-q")[2], "")
        info = run(document("mac-arabic"), "-f", "info")[1]
        self.assertIn("Character set  Windows-1252 (the document records Mac Arabic, code 41, which this host "
                      "cannot decode)", info)

    def test_encoding_overrides(self):
        status, out, _ = run(document("mac-roman"), "--encoding", "windows-1252")
        self.assertEqual((status, out), (0, "KŠse Û\n"))
        info = run(document("mac-roman"), "-f", "info", "--encoding", "latin1")[1]
        self.assertIn("Character set  ISO-8859-1 (as asked with --encoding)", info)
        status, out, _ = run(document("windows-1252"), "--encoding", "ISO-8859-15", "-f", "json")
        self.assertEqual(json.loads(out)["sheets"][0]["name"], "Käse")
        for name in ("shift_jis", "sjis", "SHIFT-JIS", "cp932"):
            status, out, _ = run(document("shift-jis"), "--encoding", name, "-f", "json")
            self.assertEqual(json.loads(out)["sheets"][0]["data"][0][0], "日本", name)
        status, out, _ = run(document("shift-jis"), "--encoding", "cp1251")
        self.assertEqual((status, out), (0, "“ъ–{,–{“\n"))

    def test_unknown_encoding_is_a_usage_error(self):
        status, out, err = run(document("example"), "--encoding", "klingon")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("unknown character set: klingon", err)


# ---- Dates, times and numbers --------------------------------------------------

class Values(unittest.TestCase):
    def test_formula_dates_and_numbers(self):
        # B1 is 1.975...: 23:24:25 on day 1, whose day CSV leaves out with a note and JSON gives.
        status, out, err = run(document("dates"))
        self.assertEqual((status, out), (0, "2003-02-01,23:24:25,2000-01-01T12:00:00,1e+100,-0.25\n"))
        self.assertIn("note: 1 time carries whole days besides the time of day", err)
        doc = json.loads(run(document("dates"), "-f", "json")[1])
        self.assertEqual(doc["sheets"][0]["data"][0], ["2003-02-01", {"value": "23:24:25", "days": 1},
                                                       "2000-01-01T12:00:00", 1e100, -0.25])
        self.assertIn("OutDataValue 4 0 ", run(document("dates"), "-f", "trace")[1])


# ---- Formulas ------------------------------------------------------------------

def read_xlsx_formulas(path):
    """Each sheet's formulas as {ref: (formula, cached value)}."""
    with zipfile.ZipFile(path) as z:
        count = len(ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", NS))
        sheets = []
        for i in range(count):
            root = ET.fromstring(z.read(f"xl/worksheets/sheet{i + 1}.xml"))
            sheets.append({c.get("r"): (c.find("m:f", NS).text, c.find("m:v", NS).text)
                           for c in root.iter("{%s}c" % NS["m"]) if c.find("m:f", NS) is not None})
    return sheets


# The samples' formulas as the files hold them, with their cached results.
SAMPLE_FORMULAS = {
    "nimp-calc31.sdc": [{"A2": ("A1", "A1"), "B2": ("B1", "B1"), "C2": ("C1", "C1"), "F2": ("1+2", "3"),
                         "G2": ("0.1+ABS(3)", "3.1")}],
    "cellformats-calc4.sdc": [{}, {}, {"E17": ("TRUE()", "1")},
                              {ref: ("1", "1") for ref in ("A7", "B7", "C7", "D7")}, {}, {}],
}
SAMPLE_FORMULAS["cellformats-calc5.sdc"] = SAMPLE_FORMULAS["cellformats-calc4.sdc"]

def stream_places(data, name):
    """The file offsets of every byte of a named stream of a compound file
    (one of the regular sectors, as the samples' document streams are), and
    the offset of its directory entry."""
    sector = 1 << struct.unpack_from("<H", data, 30)[0]
    fat_sectors = struct.unpack_from("<109I", data, 76)[:struct.unpack_from("<I", data, 44)[0]]
    fat = []
    for s in fat_sectors:
        fat += struct.unpack_from("<%dI" % (sector // 4), data, (s + 1) * sector)

    def chain(start):
        while start < 0xFFFFFFF0:
            yield (start + 1) * sector
            start = fat[start]

    for at in chain(struct.unpack_from("<I", data, 48)[0]):
        for entry in range(at, at + sector, 128):
            length = struct.unpack_from("<H", data, entry + 64)[0]
            if data[entry:entry + max(length - 2, 0)].decode("utf-16-le") == name:
                start, size = struct.unpack_from("<II", data, entry + 116)
                places = [o for at in chain(start) for o in range(at, at + sector)][:size]
                return places, entry
    raise KeyError(name)


def document_variants(data):
    """Copies of a document that another reader refuses, reads without its
    cells or without its styles, all of whose sheets are whole: (what, bytes)."""
    places = {name: stream_places(data, name) for name in ("StarCalcDocument", "SfxStyleSheets")}
    streams = {name: bytes(data[o] for o in p) for name, (p, _) in places.items()}

    def patched(name, at, new):
        copy = bytearray(data)
        for i, b in enumerate(new):
            copy[places[name][0][at + i]] = b
        return bytes(copy)

    def longer(name):
        """The stream's outermost record 100 bytes longer than the stream."""
        return patched(name, 2, struct.pack("<I", struct.unpack_from("<I", streams[name], 2)[0] + 100))

    # The document body's records: the end of the last sheet, and the header record first of all.
    stream = streams["StarCalcDocument"]
    at, last_sheet_end = 6, None
    while at + 6 <= len(stream):
        tag, length = struct.unpack_from("<HI", stream, at)
        if tag == 0x4222:
            last_sheet_end = at + 6 + length
        at += 6 + length
    cut = bytearray(data)
    struct.pack_into("<I", cut, places["StarCalcDocument"][1] + 120, last_sheet_end)
    header_tag, header_length = struct.unpack_from("<HI", stream, 6)
    assert header_tag == 0x4221
    return [("the stream cut after its last sheet", bytes(cut)),
            ("the document body longer than its stream", longer("StarCalcDocument")),
            ("the document's header record all zeros", patched("StarCalcDocument", 12, bytes(header_length))),
            ("the style body longer than its stream", longer("SfxStyleSheets"))]


class Formulas(TempDirTest):
    def test_workbooks_keep_the_formulas_with_their_results(self):
        for name, expected in SAMPLE_FORMULAS.items():
            with self.subTest(name):
                out = self.path(name + ".xlsx")
                self.assertEqual(run(sample(name), "-o", out)[0], 0)
                self.assertEqual(read_xlsx_formulas(out), expected)
        out = self.path("values.xlsx")
        run(sample("nimp-calc31.sdc"), "-o", out, "--no-workbook-calls")
        self.assertEqual(read_xlsx_formulas(out), [{}])

    def test_formulas_name_the_sheets_as_the_workbook_names_them(self):
        # Each formula of the first sheet refers to A1 of another sheet, whose
        # name the workbook cannot hold as it is; A1 holds the formula's result.
        out = self.path("renamed.xlsx")
        self.assertEqual(run(document("renamed-sheets"), "-o", out)[::2], (0, ""))
        names, sheets = read_xlsx(out)[:2]
        self.assertEqual(names[1:4], ["Data", "DATA (2)", "a_b"])
        formulas = read_xlsx_formulas(out)[0]
        self.assertEqual(len(formulas), 9)
        for ref, (formula, value) in formulas.items():
            with self.subTest(formula):
                match = re.fullmatch(r"(?:'((?:[^']|'')+)'|(\w+))!A1", formula)
                self.assertIsNotNone(match)
                sheet = match.group(1).replace("''", "'") if match.group(1) else match.group(2)
                self.assertIn(sheet, names)
                self.assertEqual(sheets[names.index(sheet)]["A1"][2], value)

    def test_json_gives_the_formula_beside_the_value(self):
        doc = json.loads(run(sample("nimp-calc31.sdc"), "-f", "json")[1])
        self.assertEqual(doc["sheets"][0]["data"][1], [
            {"value": "A1", "formula": "=A1"}, {"value": "B1", "formula": "=B1"},
            {"value": "C1", "formula": "=C1"}, 1, 2, {"value": 3, "formula": "=1+2"},
            {"value": 3.1, "formula": "=0.1+ABS(3)"}])
        doc = json.loads(run(sample("cellformats-calc5.sdc"), "-f", "json")[1])
        self.assertEqual(doc["sheets"][2]["data"][16][4], {"value": True, "formula": "=TRUE()"})

    def test_csv_keeps_values_and_writes_expressions_when_asked(self):
        self.assertEqual(run(sample("nimp-calc31.sdc"))[1].splitlines()[1], "A1,B1,C1,1,2,3,3.1")
        self.assertEqual(run(sample("nimp-calc31.sdc"), "--formulas")[1].splitlines()[1],
                         "=A1,=B1,=C1,1,2,=1+2,=0.1+ABS(3)")
        self.assertEqual(run(sample("nimp-calc31.sdc"), "-f", "tsv", "--formulas")[1].splitlines()[1],
                         "=A1\t=B1\t=C1\t1\t2\t=1+2\t=0.1+ABS(3)")
        for args, message in ((("-f", "json"), "--formulas is for csv and tsv"),
                              (("--no-workbook-calls",), "--formulas needs the workbook calls")):
            status, _, err = run(sample("nimp-calc31.sdc"), "--formulas", *args)
            self.assertEqual(status, 2)
            self.assertIn(message, err)


# ---- Failures ------------------------------------------------------------------

FAILURES = [
    # (input, message): each exits 1 and leaves no output. The last two the
    # host sees in the rebuilt sheets; the trace shows their calls as they came.
    ("nonexistent", "no such file"),
    ("directory", "is a directory"),
    ("empty", "the file is empty"),
    ("one-byte", "not an OLE2 compound file, so not a StarOffice Calc document"),
    ("truncated-ole2", "damaged OLE2 compound file"),
    ("foreign-storage", "a Word 97-2003 document (.doc), not a StarOffice Calc document"),
    ("excel-workbook", "an Excel 97-2003 workbook (.xls), not a StarOffice Calc document"),
    ("unknown-storage", "not a StarOffice Calc document: it has no StarCalcDocument, SfxStyleSheets and "
                        "SfxDocumentInfo streams"),
    ("renamed-xlsx", "a ZIP archive (an Excel workbook, .xlsx), not a StarOffice Calc document"),
    ("renamed-ods", "a ZIP archive (an OpenDocument spreadsheet, .ods), not a StarOffice Calc document"),
    ("renamed-csv", "a text file (perhaps CSV), not a StarOffice Calc document"),
    ("no-calc-stream", "not a StarOffice Calc document: it has no StarCalcDocument stream"),
    ("no-style-stream", "not a StarOffice Calc document: it has no SfxStyleSheets stream"),
    ("no-info-streams", "not a StarOffice Calc document: it has no SfxStyleSheets and SfxDocumentInfo streams"),
    ("protected", "the document is password protected"),
    ("no-cells", "the document has no cells"),
    # A compound file whose tables lead the document's streams astray.
    ("broken-chain", "damaged OLE2 compound file: its StarCalcDocument stream's sector chain breaks off after 64 of"),
    ("small-stream-limit", "damaged OLE2 compound file: its header's small-stream limit is not 4096 bytes"),
    ("summary-without-title", "damaged OLE2 compound file: its SfxDocumentInfo stream does not begin with its title"),
    ("huge-length", "damaged document: sheet 1, a record in the block of column A at offset 0x"),
    ("truncated-stream", "damaged document: sheet 1, a record in the block of column A at offset 0x"),
]


class Failures(TempDirTest):
    def input(self, kind):
        if kind == "nonexistent":
            return self.path("nonexistent.sdc")
        if kind == "directory":
            os.makedirs(self.path("folder.sdc"), exist_ok=True)
            return self.path("folder.sdc")
        if kind in ("empty", "one-byte", "truncated-ole2"):
            path = self.path(kind + ".sdc")
            with open(document("example"), "rb") as f:
                whole = f.read()
            with open(path, "wb") as f:
                f.write({"empty": b"", "one-byte": b"\x01", "truncated-ole2": whole[:len(whole) // 2]}[kind])
            return path
        if kind in ("broken-chain", "small-stream-limit", "summary-without-title"):
            # The example's streams are small ones: in 64-byte sectors of the
            # mini stream, chained through the small streams' table.
            data = bytearray(read_bytes(document("example")))
            sector = 1 << struct.unpack_from("<H", data, 30)[0]
            mini_table = (struct.unpack_from("<I", data, 60)[0] + 1) * sector
            mini_stream = stream_places(bytes(data), "Root Entry")[0]

            def first_sector(name):
                return struct.unpack_from("<I", data, stream_places(bytes(data), name)[1] + 116)[0]
            if kind == "broken-chain":  # the document's first sector leads back to itself
                first = first_sector("StarCalcDocument")
                struct.pack_into("<I", data, mini_table + 4 * first, first)
            elif kind == "small-stream-limit":
                struct.pack_into("<I", data, 56, 0)
            else:
                data[mini_stream[64 * first_sector("SfxDocumentInfo") + 2]] ^= 0x20  # "sfxDocumentInfo"
            path = self.path(kind + ".sdc")
            with open(path, "wb") as f:
                f.write(bytes(data))
            return path
        if kind.startswith("renamed-"):  # another program's file under a .sdc name
            path = self.path(kind + ".sdc")
            if kind == "renamed-csv":
                with open(path, "w") as f:
                    f.write("Item,Amount\nRent,1250\n")
                return path
            with zipfile.ZipFile(path, "w") as z:
                if kind == "renamed-ods":
                    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
                    z.writestr("content.xml", "<office:document-content/>")
                else:
                    z.writestr("[Content_Types].xml", "<Types/>")
                    z.writestr("xl/workbook.xml", "<workbook/>")
            return path
        return document(kind)

    def test_every_failure_is_explained_and_leaves_nothing(self):
        for kind, message in FAILURES:
            path = self.input(kind)
            formats = ["csv", "json", "xlsx", "info"]
            if not kind.startswith(("huge", "truncated-stream")):
                formats.append("trace")
            for fmt in formats:
                with self.subTest(input=kind, format=fmt):
                    out = self.path("out", kind + "." + ("txt" if fmt == "info" else fmt))
                    os.makedirs(self.path("out"), exist_ok=True)
                    status, stdout, err = run(path, "-f", fmt, "-o", out)
                    self.assertEqual(status, 1, err)
                    self.assertEqual(err, "sdcconv: %s: %s" % (path, err.split(": ", 2)[2]))
                    self.assertIn(message, err)
                    self.assertEqual(len(err.splitlines()), 1)
                    self.assertFalse(os.path.exists(out))
                    if fmt in ("csv", "info"):  # written once the document is through
                        status, stdout, _ = run(path, "-f", fmt)
                        self.assertEqual((status, stdout), (1, ""))
                    elif fmt == "json":  # standard output is written as it goes: never a whole document
                        status, stdout, _ = run(path, "-f", fmt)
                        self.assertEqual(status, 1)
                        self.assertRaises(ValueError, json.loads, stdout)
            self.assertEqual(os.listdir(self.path("out")) if os.path.isdir(self.path("out")) else [], [])
        self.assertNoLeftovers()

    def test_all_sheets_of_a_failing_document_leave_nothing(self):
        out = self.path("sheets")
        status, _, err = run(document("truncated-stream"), "--all-sheets", "-o", out)
        self.assertEqual(status, 1)
        self.assertEqual(os.listdir(out), [])

    def test_all_sheets_that_fail_halfway_keep_the_files_they_would_replace(self):
        # An earlier conversion's files, and a folder where the last sheet's
        # file goes: the sheets before it are put in place, then taken back,
        # and what was there before is there again, every byte of it.
        out = self.path("sheets")
        self.assertEqual(run(document("example"), "--all-sheets", "-o", out + "/", "-q")[0], 0)
        names = sorted(os.listdir(out))
        for name in names:
            with open(os.path.join(out, name), "w") as f:
                f.write("earlier " + name)
        os.remove(os.path.join(out, names[-1]))
        os.mkdir(os.path.join(out, names[-1]))
        status, _, err = run(document("example"), "--all-sheets", "-o", out + "/", "-q")
        self.assertEqual(status, 1, err)
        self.assertEqual(sorted(os.listdir(out)), names)
        for name in names[:-1]:
            with open(os.path.join(out, name)) as f:
                self.assertEqual(f.read(), "earlier " + name)

    def test_an_output_that_cannot_be_written(self):
        # The folders a file's name asks for are made, as for an output folder.
        for name in (("new", "dir", "x.xlsx"), ("new", "sub", "x.csv")):
            status, _, err = run(document("example"), "-o", self.path(*name), "-q")
            self.assertEqual((status, err), (0, ""))
            self.assertTrue(os.path.getsize(self.path(*name)) > 0)
        # A file where a folder should be: said so, naming the input and the file.
        open(self.path("plain"), "w").close()
        for name in (("plain", "x.csv"), ("plain", "sub", "x.csv")):
            status, _, err = run(document("example"), "-o", self.path(*name), "-q")
            self.assertEqual(status, 1)
            self.assertEqual(err, "sdcconv: %s: cannot write %s: %s is a file, not a directory\n"
                             % (document("example"), self.path(*name), self.path("plain")))
        for output in (self.path("plain") + "/", self.path("plain", "sub") + "/"):
            status, _, err = run(document("example"), "--all-sheets", "-o", output)
            self.assertEqual(status, 1)
            self.assertIn("%s is a file, not a directory" % self.path("plain"), err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["new", "plain"])

    def test_a_full_disk(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for fmt in ("csv", "json", "info"):
            with open("/dev/full", "w") as full:
                status, _, err = run(document("example"), "-f", fmt, "-q", stdout=full)
            self.assertEqual(status, 1, fmt)
            self.assertIn("cannot write standard output: No space left on device", err)

    def test_no_clobber_keeps_what_is_there(self):
        out = self.path("out")
        self.assertEqual(run(document("example"), document("dates"), "-o", out + "/", "-q")[0], 0)
        with open(os.path.join(out, "example.csv"), "w") as f:
            f.write("mine")
        os.remove(os.path.join(out, "dates.csv"))
        # A kept output is no failure: the batch says how many were kept.
        status, _, err = run(document("example"), document("dates"), "-o", out + "/", "-n")
        self.assertEqual(status, 0, err)
        self.assertIn("note: %s exists; kept as it is (--no-clobber)" % os.path.join(out, "example.csv"), err)
        self.assertIn("sdcconv: converted 1 of 2 files, 1 kept as it was (--no-clobber)", err)
        self.assertEqual(read_bytes(os.path.join(out, "example.csv")), b"mine")
        self.assertTrue(os.path.exists(os.path.join(out, "dates.csv")))
        self.assertEqual(run(document("example"), document("dates"), "-o", out + "/", "-n", "-q"), (0, "", ""))
        status, _, err = run(document("example"), document("dates"), "-o", out + "/", "-n")
        self.assertEqual((status, err.splitlines()[-1]),
                         (0, "sdcconv: converted 0 of 2 files, 2 kept as they were (--no-clobber)"))
        for extra in (["--all-sheets"], ["-f", "xlsx"]):
            target = out if extra[0] == "--all-sheets" else os.path.join(out, "x.xlsx")
            self.assertEqual(run(document("example"), "-o", target, *extra)[0], 0)
            status, _, err = run(document("example"), "-o", target, "-n", *extra)
            self.assertEqual(status, 0, extra)
            self.assertIn("kept as they are (--no-clobber)" if extra[0] == "--all-sheets"
                          else "kept as it is (--no-clobber)", err)
        # Of a document's sheets, the files there are kept and the others written.
        os.remove(os.path.join(out, "example-Log.csv"))
        status, _, err = run(document("example"), "-o", out, "-n", "--all-sheets")
        self.assertEqual(status, 0, err)
        self.assertIn("3 of the 4 sheets' files exist; kept as they are (--no-clobber)", err)
        self.assertTrue(os.path.exists(os.path.join(out, "example-Log.csv")))
        self.assertNoLeftovers()

    def test_temporary_names_stay_within_the_limit(self):
        name = "n" * 250 + ".csv"  # 254 bytes: room for no temporary name beside it
        for extra in ([], ["-f", "xlsx"]):
            target = self.path(name if not extra else "n" * 249 + ".xlsx")
            status, _, err = run(document("example"), "-o", target, "-q", *extra)
            self.assertEqual((status, err), (0, ""), extra)
            self.assertTrue(os.path.getsize(target) > 0)
        self.assertNoLeftovers()

    def test_outputs_that_cannot_be_placed(self):
        open(self.path("plain"), "w").close()
        # A directory that cannot be made is the environment's fault: exit 1.
        status, out, err = run(document("example"), "--all-sheets", "-o", self.path("plain", "sub") + "/")
        self.assertEqual((status, out), (1, ""))
        self.assertIn("cannot make the output directory", err)
        # A file's name where several files would go is a usage error.
        for args in (["--all-sheets", "-o", self.path("one.csv")],
                     [document("dates"), "-o", self.path("two.json")]):
            status, _, err = run(document("example"), *args)
            self.assertEqual(status, 2, args)
            self.assertIn("names a file", err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["plain"])

    def test_workbooks_of_many_sheets_under_a_low_limit_of_open_files(self):
        # 1,100 sheets each, six at once, with 64 files allowed: the
        # workbook's temporaries give up their descriptors while idle.
        inputs = []
        for i in range(6):
            inputs.append(self.path("m%d.sdc" % i))
            shutil.copy(document("many-sheets"), inputs[-1])
        status, _, err = run(*inputs, "-f", "xlsx", "-o", self.path("out") + "/", "-j", "6", open_files=64)
        self.assertEqual((status, err), (0, "sdcconv: converted 6 of 6 files\n"))
        for i in range(6):
            names, sheets = read_xlsx(self.path("out", "m%d.xlsx" % i))[:2]
            self.assertEqual(len(names), 1100)
            self.assertEqual((names[-1], sheets[-1]["A1"][2]), ("S1100", "1099"))
        self.assertNoLeftovers()

    def test_sheets_past_those_that_can_be_read_are_said_to_be_left_out(self):
        for fmt in ("json", "info", "csv"):
            status, out, err = run(document("too-many-sheets"), "-f", fmt, "-q")
            self.assertEqual(status, 3, fmt)
            self.assertEqual(err.splitlines(), ["sdcconv: %s: warning: the document has 65540 sheets, and only the "
                                                "first 65534 can be read: the last 6 are left out"
                                                % document("too-many-sheets")], fmt)
        self.assertEqual(run(document("example"), "-f", "json", "-q")[::2], (0, ""))

    def test_an_end_of_data_mark_among_the_records_is_named(self):
        # A copy of a sample with one record's tag set to 0xFFFF: between two
        # sheets the sheets before come whole with a warning (exit 3); on a
        # sheet's own SheetInfo that sheet is damage (exit 1). Either way the
        # words name the mark and its offset, not an end of the stream.
        data = read_bytes(sample("cellformats-calc4.sdc"))
        places, _ = stream_places(data, "StarCalcDocument")
        stream = bytes(data[o] for o in places)
        groups, at = [], 6
        while at + 6 <= len(stream):
            tag, length = struct.unpack_from("<HI", stream, at)
            if tag == 0x4222:
                groups.append((at, at + 6 + length))
            at += 6 + length
        first, end = groups[0]
        at = first + 6
        while struct.unpack_from("<H", stream, at)[0] != 0x4242:
            at += 6 + struct.unpack_from("<I", stream, at + 2)[0]
        for place, status, words in (
                (groups[1][0], 3, "warning: the document's records stop at offset 0x%X, at an end-of-data mark (a "
                                  "record tagged 0xFFFF) where more of the stream follows: what lay after sheet 1 "
                                  "(sheets too, perhaps) is not read"),
                (at, 1, "damaged document: sheet 1 ends without its sheet record: its records stop at offset 0x%X, "
                        "at an end-of-data mark (a record tagged 0xFFFF) where more of the stream follows; "
                        "--salvage recovers what is left of it")):
            with self.subTest(offset=place):
                copy = bytearray(data)
                copy[places[place]] = copy[places[place + 1]] = 0xFF
                path = self.path("marked.sdc")
                with open(path, "wb") as f:
                    f.write(copy)
                got, _, err = run(path, "-f", "info", "-q")
                self.assertEqual((got, err), (status, "sdcconv: %s: %s\n" % (path, words % place)))

    def test_cells_a_damaged_count_puts_outside_their_sheet_are_said_to_be_left_out(self):
        # The last column's cell list gives row 0 three times: one cell fits
        # the sheet's one row, two would widen it. Even with -q they are told
        # (exit 3); the sheet keeps its size and the next sheet is whole.
        path = document("cells-outside")
        warning = ("sdcconv: %s: warning: sheet 1 \"Counted\": 2 cells lie outside its 1 rows x 2 columns and "
                   "were left out (the document is damaged)" % path)
        status, out, err = run(path, "-q")
        self.assertEqual((status, out, err.splitlines()), (3, "1,2\n", [warning]))
        status, out, err = run(path, "-f", "json", "-q")
        self.assertEqual((status, err.splitlines()), (3, [warning]))
        self.assertEqual([(sheet["name"], sheet["data"]) for sheet in json.loads(out)["sheets"]],
                         [("Counted", [[1, 2]]), ("Sound", [[5]])])
        folder = self.path("sheets")
        status, _, err = run(path, "--all-sheets", "-o", folder + "/")
        self.assertEqual((status, err.splitlines()[0]), (3, warning))
        self.assertEqual(sorted(os.listdir(folder)), ["cells-outside-Counted.csv", "cells-outside-Sound.csv"])
        self.assertEqual(read_bytes(os.path.join(folder, "cells-outside-Sound.csv")), b"5\n")

    def test_max_output_bounds_what_one_document_writes(self):
        # Every format, into a file or a directory: past the limit the
        # document fails and nothing of it is kept; under it, all is written.
        for fmt, extra in (("csv", []), ("tsv", []), ("json", []), ("xlsx", []), ("trace", []),
                           ("csv", ["--all-sheets"])):
            with self.subTest(format=fmt, extra=extra):
                out = self.path("out-" + fmt + "".join(extra))
                target = out + "/" if extra else out + "." + fmt
                status, _, err = run(document("large"), "-f", fmt, "-o", target, "--max-output", "100k", *extra)
                self.assertEqual(status, 1, err)
                self.assertEqual(err, "sdcconv: %s: stopped: the document's output would pass the --max-output "
                                      "limit of 102400 bytes; nothing of it was kept\n" % document("large"))
                self.assertEqual(os.listdir(out) if extra else os.path.exists(target), [] if extra else False)
                status, _, err = run(document("large"), "-f", fmt, "-o", target, "--max-output", "1G", *extra)
                self.assertEqual((status, err), (0, ""))
        status, out, _ = run(document("large"), "-f", "json", "--max-output", "100KiB")
        self.assertEqual(status, 1)
        self.assertLessEqual(len(out), 102400)
        for size in ("10x", "-5M", ""):
            self.assertEqual(run(document("example"), "--max-output", size)[0], 2, size)
        self.assertEqual(run(document("large"), "-f", "json", "--max-output", "0", "-q")[::2], (0, ""))  # no limit
        self.assertNoLeftovers()

    def test_max_memory_bounds_what_one_document_holds(self):
        # Past the limit the document fails naming it, and nothing of it is
        # kept; under it (and by default) all is written. A large sheet
        # passes the limit in every format; many small sheets only in a
        # workbook, which keeps something of each sheet until it closes,
        # and the earlier workbook stays.
        def refused(name):
            return ("sdcconv: %s: stopped: the document needs more memory than the --max-memory "
                    "limit of %%d bytes; nothing of it was kept\n" % document(name))
        for name, limit, fmt in (("large", "64k", "csv"), ("large", "64k", "json"), ("large", "64k", "xlsx"),
                                 ("many-sheets", "256k", "xlsx")):
            with self.subTest(document=name, format=fmt):
                target = self.path("mem." + fmt)
                with open(target, "wb") as earlier:
                    earlier.write(b"earlier")
                status, _, err = run(document(name), "-o", target, "--max-memory", limit)
                self.assertEqual(status, 1, err)
                self.assertEqual(err, refused(name) % (int(limit[:-1]) * {"k": 1 << 10, "M": 1 << 20}[limit[-1]]))
                self.assertEqual(read_bytes(target), b"earlier")
                self.assertEqual(run(document(name), "-o", target, "--max-memory", "1G")[::2], (0, ""))
                os.remove(target)
                self.assertEqual(run(document(name), "-o", target)[::2], (0, ""))
                os.remove(target)
        for fmt, extra in (("json", []), ("csv", ["--all-sheets"])):
            target = self.path("many-" + fmt) + ("/" if extra else "." + fmt)
            status, _, err = run(document("many-sheets"), "-f", fmt, "-o", target, "--max-memory", "8M", *extra)
            self.assertEqual((status, err), (0, ""), fmt)
        for size in ("0", "10x", ""):
            self.assertEqual(run(document("example"), "--max-memory", size)[0], 2, size)
        self.assertNoLeftovers()

    def test_tables_the_header_sizes_are_bounded_by_the_file_and_count_in_max_memory(self):
        # A sound document in a sparse file of 256 MB (a few KB on disk)
        # whose header counts a sector table for nearly every sector of it,
        # listed by a sector of the list that leads to itself and gives the
        # document's one table sector each time: read as far as the file
        # goes (2 MB), with --salvage too, not as the header has it (256 MB).
        path = self.path("huge-table.sdc")
        sparse_with_huge_table(read_bytes(document("example")), path, 256 << 20)
        plain = run(document("example"))
        for extra in ([], ["--salvage"]):
            with self.subTest(extra=extra):
                status, out, err = run(path, "--max-memory", "32M", *extra)
                self.assertEqual(status, 3 if extra else 0, err)
                self.assertEqual(out, plain[1])
                status, out, err = run(path, "--max-memory", "1M", *extra)
                self.assertEqual((status, out), (1, ""))
                self.assertIn("stopped: the document needs more memory than the --max-memory limit of 1048576 "
                              "bytes", err)

    def test_style_runs_add_a_bounded_number_of_empty_cells_to_a_workbook(self):
        # A few bytes of style runs fill two million empty cells: the first
        # 1,048,576 are written with their fill, and a note says the rest
        # were left out.
        target = self.path("filled.xlsx")
        status, _, err = run(document("filled-columns"), "-o", target)
        self.assertEqual((status, err), (0, "sdcconv: %s: note: the fills and borders of empty cells past the first "
                                            "1048576 were left out (a limit on what style runs may add to a "
                                            "workbook)\n" % document("filled-columns")))
        with zipfile.ZipFile(target) as z:
            sheet = z.read("xl/worksheets/sheet1.xml")
        self.assertEqual(sheet.count(b"<c "), 1048577)
        self.assertIn(b'<c r="A1" s="', sheet)
        self.assertIn(b'<c r="AF2" s="', sheet)

    def test_usage_errors_exit_2(self):
        for args, message in (([], "no input file given"), ([document("example"), "-f", "pdf"], "unknown format"),
                              ([document("example"), "-f", "xlsx"], "xlsx needs an output file"),
                              ([document("example"), document("dates")], "need an output directory"),
                              ([document("example"), "-f", "csv", "-o", document("example")],
                               "is the input itself"),
                              ([document("example"), "-o", self.path("x.doc")], "cannot tell the format")):
            status, out, err = run(*args)
            self.assertEqual((status, out), (2, ""), args)
            self.assertIn(message, err)


def rows_written(json_text):
    """{(sheet, row, column): value} of the rows a JSON output holds, also when
    it stops part way (a damaged document's stdout): each row is one line."""
    out, sheet, inside = {}, -1, False
    for line in json_text.splitlines():
        line = line.strip()
        if line.startswith('"data": ['):
            sheet, inside, row = sheet + 1, True, 0
        elif inside and line.startswith("["):
            for c, value in enumerate(json.loads(line.rstrip(","))):
                if value is not None and value != "":
                    out[(sheet, row, c)] = value
            row += 1
        elif inside:
            inside = False
    return out


class Salvage(unittest.TestCase):
    def test_salvage_never_gives_back_less_than_the_plain_run(self):
        # The built documents, damaged ones among them: every cell the plain run
        # writes (a damaged one's before it stops) comes back the same with
        # --salvage; a sound document converts exactly as without it.
        names = sorted(n for n in os.listdir(ARGS.documents) if n.endswith(".sdc"))
        self.assertIn("truncated-stream.sdc", names)
        for name in names:
            with self.subTest(name):
                path = os.path.join(ARGS.documents, name)
                plain = run(path, "-f", "json")
                salvaged = run(path, "-f", "json", "--salvage")
                if plain[0] == 0:
                    self.assertEqual(salvaged, plain)
                    continue
                kept = rows_written(plain[1])
                came = rows_written(salvaged[1]) if salvaged[0] == 3 else {}
                self.assertEqual({k: came.get(k) for k in kept}, kept, salvaged[2])
        status, out, _ = run(document("truncated-stream"), "-f", "json", "--salvage")
        self.assertEqual(status, 3)
        self.assertEqual(json.loads(out)["sheets"][0]["data"], [[1, "text"], [2, "more"]])

    def test_the_numbers_a_salvage_gives_without_their_formats_are_counted(self):
        # The style stream is lost, and with it what would tell the number
        # from a date: it comes as a plain number, and the summary says so.
        said = ("came out: 1 sheet, 2 cells; 1 number whose format the damage took is given as a plain number "
                "(it might be a date or a time)")
        status, out, err = run(document("no-style-stream"), "-f", "json", "--salvage")
        self.assertEqual(status, 3)
        self.assertEqual(json.loads(out)["sheets"][0]["data"], [[1, "one"]])
        self.assertIn(said, err)
        status, out, _ = run(document("no-style-stream"), "-f", "info", "--salvage")
        self.assertEqual(status, 3)
        self.assertIn(said, out)

    def test_numbers_of_a_sound_container_whose_formats_are_lost_are_given_and_counted(self):
        # The container is sound, the document's format table is not (its
        # version word wiped): the numbers whose formats it alone could tell
        # come with --salvage as without it, plain, and are said to have lost
        # their formats, with exit 3.
        name = "cellformats-calc4.sdc"
        if sample_files.missing(name):
            self.skipTest(sample_files.missing(name))
        data = bytearray(read_bytes(sample(name)))
        places, _ = stream_places(bytes(data), "StarCalcDocument")
        stream = bytes(data[o] for o in places)
        at = 6
        while struct.unpack_from("<H", stream, at)[0] != 0x4228:
            at += 6 + struct.unpack_from("<I", stream, at + 2)[0]
        data[places[at + 6]] = data[places[at + 7]] = 0
        path = os.path.join(tempfile.mkdtemp(), "formats-lost.sdc")
        with open(path, "wb") as f:
            f.write(bytes(data))
        status, out, err = run(path, "-f", "json", "--salvage")
        self.assertEqual(status, 3, err)
        self.assertIn("converted from a damaged file; the output may be incomplete", err)
        said = re.search(r"came out: 6 sheets, (\d+) cells; (\d+) numbers whose formats the damage took are given "
                         r"as plain numbers \(some might be dates or times\)", err)
        self.assertIsNotNone(said, err)
        # Every cell of the plain run comes, each number the same or plain
        # where it lost its format.
        plain_status, plain, _ = run(path, "-f", "json")
        self.assertEqual(plain_status, 0)
        plain_rows = [s["data"] for s in json.loads(plain)["sheets"]]
        salvaged_rows = [s["data"] for s in json.loads(out)["sheets"]]
        self.assertEqual(salvaged_rows, plain_rows)
        given = sum(1 for sheet in salvaged_rows for row in sheet for v in row if v is not None and v != "")
        self.assertLessEqual(int(said.group(2)), given)
        shutil.rmtree(os.path.dirname(path))


class EmbeddedObjects(TempDirTest):
    """Charts, formula objects and drawings on the sheets: listed by info,
    described by JSON, and named in a note by every format that leaves them out."""

    def test_json_describes_every_object(self):
        status, out, err = run(document("objects"), "-f", "json")
        self.assertEqual((status, err), (0, ""))
        objects = json.loads(out)["objects"]
        self.assertEqual([(o["kind"], o["name"], o["sheet"], o["anchor"]) for o in objects], [
            ("formula", "Object 3", "data1", "B5"), ("chart", "Object 1", "data2", "E2:I15"),
            ("chart", "Object 2", "Table3", "B2:F15"), ("drawing", None, "Table3", "A1")])
        self.assertEqual(objects[0]["formula"], "x / y TOWARD 2")
        self.assertEqual(objects[0]["size_mm"], [11.04, 4.19])
        column, bar = objects[1]["chart"], objects[2]["chart"]
        self.assertEqual((column["type"], column["title"], column["legend"], column["range"]),
                         ("column", "Maintitle", True, "'data2'!$A$1:$D$3"))
        self.assertEqual(column["series"][0], {"name": "Row 1", "values": "'data2'!$A$1:$D$1", "colour": "0099FF"})
        self.assertEqual(column["categories"], ["Column 1", "Column 2", "Column 3", "Column 4"])
        self.assertEqual((bar["type"], bar["title"], bar["y_axis_title"], bar["x_axis_title"]),
                         ("bar", "Sales\n2003", "Amount", None))
        self.assertEqual([s["values"] for s in bar["series"]],
                         ["'data1'!$D$16:$G$16", "'data1'!$D$17:$G$17", "'data1'!$D$18:$G$18"])

    def test_info_lists_them(self):
        status, out, err = run(document("objects"), "-f", "info")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("  Objects        4\n"
                      '    1. formula "Object 3" on "data1" at B5, 11.04 x 4.19 mm: x / y TOWARD 2\n'
                      '    2. chart "Object 1" on "data2" at E2:I15, 79.99 x 69.99 mm: column chart "Maintitle"'
                      " of 'data2'!$A$1:$D$3\n", out)
        self.assertIn('    1 drawing on "Table3"\n', out)

    def test_a_format_that_leaves_them_out_says_so_once(self):
        for fmt, left in [("csv", "2 charts, 1 formula object and 1 drawing were"), ("tsv", None), ("xlsx", "1 drawing was"),
                          ("ods", "1 drawing was")]:
            left = left or "2 charts, 1 formula object and 1 drawing were"
            with self.subTest(fmt):
                chosen = ["--sheet", "2"] if fmt in ("csv", "tsv") else []
                status, _, err = run(document("objects"), "-f", fmt, *chosen, "-o", self.path("out." + fmt))
                self.assertEqual(status, 0, err)
                notes = [line for line in err.splitlines() if "not converted" in line]
                self.assertEqual(len(notes), 1, err)
                self.assertTrue(notes[0].endswith("note: " + left + " not converted to " + fmt.upper()), err)
        status, _, err = run(document("objects"), "-q")
        self.assertEqual((status, err), (0, ""))

    def test_a_workbook_draws_the_charts_and_keeps_the_formulas_texts(self):
        out = self.path("objects.xlsx")
        status, _, err = run(document("objects"), "-o", out)
        self.assertEqual(status, 0, err)
        with zipfile.ZipFile(out) as z:
            parts = {n: z.read(n).decode("utf-8") for n in z.namelist()}
        charts = {n: p for n, p in parts.items() if n.startswith("xl/charts/")}
        self.assertEqual(sorted(charts), ["xl/charts/chart1.xml", "xl/charts/chart2.xml"])
        column, bar = charts["xl/charts/chart1.xml"], charts["xl/charts/chart2.xml"]
        self.assertIn('<c:barDir val="col"/>', column)
        self.assertEqual(re.findall(r"<c:f>([^<]+)</c:f>", column),
                         ["'data2'!$A$1:$D$1", "'data2'!$A$2:$D$2", "'data2'!$A$3:$D$3"])
        self.assertIn("<c:pt idx=\"2\"><c:v>12</c:v></c:pt>", column)  # data2!C1 cached
        self.assertIn('<c:barDir val="bar"/>', bar)
        self.assertIn("<a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>2003</a:t></a:r></a:p>", bar)
        self.assertEqual(re.findall(r"<c:valAx>.*?<a:t>([^<]+)</a:t>", bar), ["Amount"])
        # Each chart framed on its own sheet, at the cells it stands on.
        self.assertIn('<drawing r:id="rId1"/>', parts["xl/worksheets/sheet2.xml"])
        drawing = parts["xl/drawings/drawing2.xml"]
        self.assertIn("<xdr:from><xdr:col>4</xdr:col>", drawing)
        self.assertIn("<xdr:row>1</xdr:row>", drawing)
        self.assertIn("../charts/chart1.xml", parts["xl/drawings/_rels/drawing2.xml.rels"])
        self.assertIn("../charts/chart2.xml", parts["xl/drawings/_rels/drawing3.xml.rels"])
        # The formula object's text as a comment at B5 of the first sheet.
        self.assertIn('<comment ref="B5" authorId="0"><text><t xml:space="preserve">x / y TOWARD 2</t>',
                      parts["xl/comments1.xml"])
        self.assertIn("<legacyDrawing", parts["xl/worksheets/sheet1.xml"])
        types = parts["[Content_Types].xml"]
        for name in ["/xl/charts/chart1.xml", "/xl/drawings/drawing2.xml", "/xl/comments1.xml", "/xl/drawings/vmlDrawing1.vml"]:
            self.assertIn('PartName="%s"' % name, types)
        # The cells are those of every other workbook.
        names, sheets, _, _, _ = read_xlsx(out)
        self.assertEqual(names, ["data1", "data2", "Table3"])

    def test_an_open_document_spreadsheet_draws_the_charts_and_keeps_the_formulas_texts(self):
        out = self.path("objects.ods")
        status, _, err = run(document("objects"), "-o", out)
        self.assertEqual(status, 0, err)
        with zipfile.ZipFile(out) as z:
            parts = {n: z.read(n).decode("utf-8") for n in z.namelist() if n.endswith(".xml")}
        column, bar = parts["Chart1/content.xml"], parts["Chart2/content.xml"]
        self.assertIn('chart:vertical="false"', column)
        self.assertIn('table:cell-range-address="\'data2\'.A1:\'data2\'.D3"', column)
        self.assertIn('chart:vertical="true"', bar)
        self.assertIn("<chart:title><text:p>Sales<text:line-break/>2003</text:p></chart:title>", bar)
        self.assertEqual(re.findall(r'chart:values-cell-range-address="([^"]+)"', bar),
                         ["'data1'.D16:'data1'.G16", "'data1'.D17:'data1'.G17", "'data1'.D18:'data1'.G18"])
        # Each framed in its sheet's shapes, before its columns.
        content = parts["content.xml"]
        data2 = content[content.index('table:name="data2"'):]
        self.assertTrue(data2.index("<table:shapes>") < data2.index("<table:table-column"))
        self.assertIn('xlink:href="./Chart1"', data2[:data2.index("</table:table>")])
        # The formula object's text as the annotation of B5 on the first sheet.
        data1 = content[content.index('table:name="data1"'):content.index('table:name="data2"')]
        self.assertIn("<table:table-cell/><table:table-cell><office:annotation><dc:creator>Object 3</dc:creator>"
                      "<text:p>x / y TOWARD 2</text:p></office:annotation></table:table-cell>", data1)
        self.assertIn("chart:chart", "".join(parts.values()))

    def test_the_samples_objects(self):
        path = sample("chartform-calc31.sdc")
        status, out, _ = run(path, "-f", "json")
        self.assertEqual(status, 0)
        doc = json.loads(out)
        self.assertEqual([(o["kind"], o["name"], o["sheet"], o["anchor"]) for o in doc["objects"]], [
            ("formula", "Object 3", "data1", "B5"), ("chart", "Object 1", "data2", "E2:I15"),
            ("chart", "Object 2", "Table3", "B2:F15")])
        self.assertEqual(doc["objects"][0]["formula"], "x / y TOWARD 2")
        self.assertEqual([(o["chart"]["type"], o["chart"]["title"], o["chart"]["range"]) for o in doc["objects"][1:]],
                         [("column", "Maintitle", "'data1'!$A$1:$D$3"), ("bar", "Maintitle", "'data1'!$D$16:$G$18")])
        status, _, err = run(path, "--sheet", "2")
        self.assertIn("note: 2 charts and 1 formula object were not converted to CSV", err)

    def test_storages_the_drawing_layer_does_not_place_are_named(self):
        status, out, err = run(document("objects-unplaced"), "-f", "json")
        self.assertEqual(status, 0, err)
        doc = json.loads(out)
        self.assertEqual(doc["sheets"], json.loads(run(document("objects"), "-f", "json")[1])["sheets"])
        self.assertEqual([o["name"] for o in doc["objects"]], ["Object 3"])
        self.assertIn('note: 2 charts of the file ("Object 1", "Object 2") stand on no sheet (the drawing layer '
                      'does not place them) and were left out', err)
        # Without the objects asked of the filter, nothing is said of them.
        status, _, err = run(document("objects-unplaced"), "-f", "json", "--no-workbook-calls")
        self.assertEqual(status, 0, err)
        self.assertNotIn("stand on no sheet", err)

    def test_notes_on_objects_are_a_few_lines_then_a_count(self):
        for fmt in ("json", "xlsx", "info"):
            with self.subTest(fmt):
                status, _, err = run(document("objects-many-problems"), "-f", fmt, "-o", self.path("many." + fmt))
                self.assertEqual(status, 0, err)
                named = [line for line in err.splitlines() if "the file holds no storage of that name" in line]
                self.assertEqual(len(named), 24 - (fmt == "xlsx"), err)  # XLSX says first that it leaves them out
                self.assertTrue(named[0].endswith('note: other "Object 1" on sheet 1: the file holds no storage of that name'))
                self.assertIn('note: %d more objects were not carried whole (-f json gives each its "problem")'
                              % (6 + (fmt == "xlsx")), err)
        status, out, _ = run(document("objects-many-problems"), "-f", "json")
        self.assertEqual(sum(o.get("problem") == "the file holds no storage of that name"
                             for o in json.loads(out)["objects"]), 30)

    def test_hostile_objects_give_notes_and_leave_the_cells(self):
        status, out, err = run(document("objects-hostile"), "-f", "json")
        self.assertEqual(status, 0, err)
        doc = json.loads(out)
        plain = json.loads(run(document("objects"), "-f", "json")[1])
        self.assertEqual(doc["sheets"], plain["sheets"])
        named = [(o["kind"], o["name"], o.get("problem")) for o in doc["objects"] if o["name"]]
        self.assertEqual(named, [
            ("other", "Object 7", "the file holds no storage of that name"),
            ("chart", "Object 1", "its range lies past the sheet's last column or row"),
            ("chart", "Object 2", None), ("chart", "Object 3", "its chart settings do not read")])
        self.assertEqual(len(doc["objects"]), 10000)
        self.assertEqual(doc["objects"][2]["chart"]["type"], "column")
        self.assertIn("its chart type 41 is not known; it was written as a column chart",
                      doc["objects"][2]["chart"]["notes"])
        workbook = self.path("hostile.xlsx")
        status, _, err_xlsx = run(document("objects-hostile"), "-o", workbook)
        self.assertEqual(status, 0, err_xlsx)
        with zipfile.ZipFile(workbook) as z:
            charts = [n for n in z.namelist() if n.startswith("xl/charts/")]
            self.assertEqual(charts, ["xl/charts/chart1.xml"])  # Object 2, as a column chart
            column = z.read(charts[0]).decode()
        self.assertIn('<c:barDir val="col"/>', column)
        rows = ["'data2'!$A$1:$D$1", "'data2'!$A$2:$D$2", "'data2'!$A$3:$D$3"]
        self.assertEqual(re.findall(r"<c:f>([^<]+)</c:f>", column), rows)
        # The same chart of the nearest kind in ODS, its series the rows of its range.
        spreadsheet = self.path("hostile.ods")
        status, _, err_ods = run(document("objects-hostile"), "-o", spreadsheet)
        self.assertEqual(status, 0, err_ods)
        with zipfile.ZipFile(spreadsheet) as z:
            charts = sorted(n for n in z.namelist() if n.startswith("Chart"))
            self.assertEqual(charts, ["Chart1/content.xml"])
            column = z.read(charts[0]).decode()
        self.assertIn('chart:vertical="false"', column)
        self.assertEqual(re.findall(r'chart:values-cell-range-address="([^"]+)"', column),
                         ["'data2'.A%d:'data2'.D%d" % (n, n) for n in (1, 2, 3)])
        for said in (err_xlsx, err_ods):
            self.assertIn('chart "Object 2" on sheet 2: its chart type 41 is not known; it was written as a column '
                          'chart; 1 of its parts is not understood and was left out', said)
        self.assertIn('chart "Object 1" on sheet 1: its range lies past the sheet', err_xlsx)
        for note in ["the document has 55 objects more than the 10000 kept; they were left out",
                     "1 chart range names no chart of the document and was left out",
                     'chart "Object 2" on sheet 2: its chart type 41 is not known; it was written as a column chart']:
            self.assertIn("note: " + note, err)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdcconv", required=True)
    parser.add_argument("--documents", required=True)
    parser.add_argument("--samples", help="the folder of real samples the build names (SDC_SAMPLES_DIR overrides it)")
    parser.add_argument("--shard", default="0/1",
                        help="K/N: run the K-th of N equal shares of the tests (from 0), so that CTest runs them side by side")
    ARGS, rest = parser.parse_known_args()
    sample_files.configured = ARGS.samples
    if rest:  # tests named on the command line run as unittest picks them
        program = unittest.main(argv=[sys.argv[0], *rest], verbosity=1, exit=False)
        sys.exit(sample_files.report_skips(program.result))
    shard, shards = map(int, ARGS.shard.split("/"))
    every = sorted(each_test(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])), key=lambda t: t.id())
    mine = unittest.TestSuite(t for i, t in enumerate(every) if i % shards == shard)
    result = unittest.TextTestRunner(verbosity=1).run(mine)
    sys.exit(sample_files.report_skips(result))


def each_test(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from each_test(item)
        else:
            yield item


if __name__ == "__main__":
    main()
