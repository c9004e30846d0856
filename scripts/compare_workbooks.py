#!/usr/bin/env python3
"""Compares two .xlsx workbooks cell by cell and prints the agreement per class.

    scripts/compare_workbooks.py REFERENCE.xlsx OURS.xlsx [--show N]

An .ods on either side is first converted to .xlsx by LibreOffice (soffice,
run headless with a profile of its own), so that an ODS is measured by what
that program keeps of it.

The reference is usually another program's conversion of the same document.
Every cell the reference has (with a value or a style) is compared, class by
class: type, number format, font, fill, alignment, border; then the formulas
(of the cells either workbook gives one), merged ranges, column widths and
row heights (of the columns and rows that hold a reference cell), hidden
columns and rows (those and any either workbook hides), the sheet names and
the document's properties (core, the editing time in minutes and the custom
ones, each that either workbook holds). The font's name is a class of its own,
"font" being its size, weight, posture, underline, strikeout and colour. A class's figure is the share of items
that agree; --show lists the first N differences of each class.

With --known, the differences that another program's conversion makes of
its own (docs/workbook-formats.md, "What the other program's XLSX shows
differently": Times New Roman for every text whose characters carry no font
of their own, an empty font name for those that do, its own default font for
the cells of the default attributes, `0` for a general format it cannot
place, its first part alone for a code with a red negative part, `0` for
`#` in a fraction; a never printed document's print date of 1601, and a revision and an
editing time of 0 where ours has the document's) are counted apart under
their class; they stay differences in the
figure. So is, among the number formats, a time of day the reference shows
for a time that carries whole days, where ours counts its hours on
("h:mm:ss" against "[h]:mm:ss").
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
CORE = {"cp": "http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
        "dc": "http://purl.org/dc/elements/1.1/", "dcterms": "http://purl.org/dc/terms/"}
CORE_PROPERTIES = ["dc:title", "dc:subject", "dc:creator", "cp:keywords", "dc:description", "cp:lastModifiedBy",
                   "dcterms:created", "dcterms:modified", "cp:lastPrinted", "cp:revision", "cp:category"]
APP = "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 9: "0%", 10: "0.00%",
                   11: "0.00E+00", 12: "# ?/?", 13: "# ??/??", 14: "m/d/yyyy", 20: "h:mm", 21: "h:mm:ss",
                   22: "m/d/yyyy h:mm", 49: "@"}
DEFAULT_WIDTH = 8.43
WIDTH_TOLERANCE = 0.15   # characters
HEIGHT_TOLERANCE = 0.06  # points


def column_number(ref):
    n = 0
    for ch in re.match(r"[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n


def row_number(ref):
    return int(re.search(r"\d+", ref).group(0))


def colour(element):
    if element is None:
        return None
    rgb = element.get("rgb")
    if rgb:
        return rgb[-6:].upper()
    if element.get("indexed") == "64" or element.get("auto") in ("1", "true"):
        return None
    if element.get("theme") == "1":  # the text colour of the standard theme: black
        return "000000"
    return element.get("theme") and "theme" + element.get("theme")


def truthy(element, attribute="val"):
    if element is None:
        return False
    return element.get(attribute, "1") not in ("0", "false")


class Workbook:
    def __init__(self, path):
        self.z = zipfile.ZipFile(path)
        self.styles = self._styles()
        self.default_font = self.styles[0]["font"]["name"] if self.styles else None
        wb = ET.fromstring(self.z.read("xl/workbook.xml"))
        rels = ET.fromstring(self.z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        self.strings = self._shared_strings()
        self.sheets = []
        for s in wb.find(M + "sheets"):
            target = targets[s.get(R + "id")].lstrip("/")
            if not target.startswith("xl/"):
                target = "xl/" + target
            self.sheets.append((s.get("name"), self._sheet(target)))
        self.properties = self._properties()

    def _part(self, name):
        return ET.fromstring(self.z.read(name)) if name in self.z.namelist() else None

    def _properties(self):
        """{name: value} of the core properties, the editing time and the custom ones; empty values left out."""
        found = {}
        core = self._part("docProps/core.xml")
        for name in CORE_PROPERTIES:
            prefix, local = name.split(":")
            e = core.find("{%s}%s" % (CORE[prefix], local)) if core is not None else None
            if e is not None and (e.text or "").strip():
                found[name] = e.text.strip().rstrip("Z")
        app = self._part("docProps/app.xml")
        e = app.find(APP + "TotalTime") if app is not None else None
        if e is not None and (e.text or "").strip():
            found["editing minutes"] = e.text.strip()
        custom = self._part("docProps/custom.xml")
        for prop in (custom if custom is not None else []):
            value = "".join(prop.itertext()).strip()
            # The editing time with its seconds beside the minutes: compared once, as the minutes.
            if value and not (prop.get("name") == "Editing time" and "editing minutes" in found):
                found["custom " + prop.get("name", "")] = value
        return found

    def _shared_strings(self):
        if "xl/sharedStrings.xml" not in self.z.namelist():
            return []
        root = ET.fromstring(self.z.read("xl/sharedStrings.xml"))
        return ["".join(t.text or "" for t in si.iter(M + "t")) for si in root]

    def _styles(self):
        root = ET.fromstring(self.z.read("xl/styles.xml"))
        formats = dict(BUILTIN_FORMATS)
        for f in root.iter(M + "numFmt"):
            formats[int(f.get("numFmtId"))] = f.get("formatCode")
        fonts = []
        for f in root.find(M + "fonts"):
            size = f.find(M + "sz")
            name = f.find(M + "name")
            underline = f.find(M + "u")
            fonts.append({
                "name": name.get("val") if name is not None else None,
                "size": float(size.get("val")) if size is not None else None,
                "bold": truthy(f.find(M + "b")), "italic": truthy(f.find(M + "i")),
                "underline": (underline.get("val", "single") if underline is not None else "none"),
                "strike": truthy(f.find(M + "strike")),
                "colour": colour(f.find(M + "color")),
            })
        fills = []
        for f in root.find(M + "fills"):
            p = f.find(M + "patternFill")
            kind = p.get("patternType", "none") if p is not None else "none"
            fills.append(None if kind in ("none", "gray125") else
                         (kind, colour(p.find(M + "fgColor")) if kind == "solid" else colour(p.find(M + "bgColor"))))
        borders = []
        for b in root.find(M + "borders"):
            sides = []
            for side in ("left", "right", "top", "bottom"):
                e = b.find(M + side)
                style = e.get("style") if e is not None else None
                sides.append((side, style) if style and style != "none" else (side, None))
            borders.append(tuple(sides))
        xfs = []
        for xf in root.find(M + "cellXfs"):
            a = xf.find(M + "alignment")
            align = {"horizontal": None, "vertical": None, "wrap": False, "rotation": 0}
            if a is not None:
                h = a.get("horizontal")
                align["horizontal"] = None if h in (None, "general") else h
                v = a.get("vertical")
                align["vertical"] = None if v in (None, "bottom") else v
                align["wrap"] = truthy(a, "wrapText") if a.get("wrapText") is not None else False
                align["rotation"] = int(a.get("textRotation", "0"))
            xfs.append({
                "format": formats.get(int(xf.get("numFmtId", "0")), "?"),
                "font": fonts[int(xf.get("fontId", "0"))],
                "fill": fills[int(xf.get("fillId", "0"))],
                "border": borders[int(xf.get("borderId", "0"))],
                "align": align,
            })
        return xfs

    def _sheet(self, part):
        root = ET.fromstring(self.z.read(part))
        cells, formulas = {}, {}
        for c in root.iter(M + "c"):
            t = c.get("t", "n")
            v = c.find(M + "v")
            if t == "inlineStr":
                value = "".join(x.text or "" for x in c.iter(M + "t"))
                t = "s"
            elif t == "s" and v is not None:
                value = self.strings[int(v.text)]
            else:
                value = v.text if v is not None else None
            if value is None:
                t = "blank"
            cells[c.get("r")] = (t, int(c.get("s", "0")), value)
            f = c.find(M + "f")
            if f is not None and f.text:
                formulas[c.get("r")] = f.text
        merges = {m.get("ref") for m in root.iter(M + "mergeCell")}
        widths = {}
        fmt = root.find(M + "sheetFormatPr")
        default_width = float(fmt.get("defaultColWidth")) if fmt is not None and fmt.get("defaultColWidth") else None
        default_height = float(fmt.get("defaultRowHeight")) if fmt is not None and fmt.get("defaultRowHeight") else 15
        hidden_columns = set()
        for col in root.iter(M + "col"):
            for n in range(int(col.get("min")), min(int(col.get("max")), 1024) + 1):
                widths[n] = float(col.get("width"))
                if truthy(col, "hidden") and col.get("hidden") is not None:
                    hidden_columns.add(n)
        heights = {int(r.get("r")): float(r.get("ht")) for r in root.iter(M + "row") if r.get("ht")}
        hidden_rows = {int(r.get("r")) for r in root.iter(M + "row") if r.get("hidden") is not None and truthy(r, "hidden")}
        return {"cells": cells, "formulas": formulas, "merges": merges, "widths": widths, "default_width": default_width,
                "heights": heights, "default_height": default_height,
                "hidden columns": hidden_columns, "hidden rows": hidden_rows}


def same_code(a, b):
    """Two number format codes that read the same: a sign escaped or quoted
    that stands for itself anyway (yyyy\\-mm\\-dd, h:mm:ss" "AM/PM) counts as
    written plainly."""
    def plain(code):
        code = re.sub(r'\\([-/: ])', r"\1", code)
        return re.sub(r'"( +)"', lambda m: " ", code)
    return plain(a) == plain(b)


def counts_hours_on(reference, ours):
    """Ours is the reference's time of day with its hours counting on past
    a day (and without AM/PM, which such hours have not)."""
    if not re.search(r"\[h+\]", ours) or re.search(r"\[h+\]", reference):
        return False
    def plain(code):
        code = re.sub(r'(\\ |"\s*"|\s)*AM/PM', "", code)
        return re.sub(r"\[(h+)\]", r"\1", code)
    return same_code(plain(reference), plain(ours))


def format_cause(reference, ours):
    """The rule of the reference's own that gives its number format code, or None."""
    if reference == "0" and ours == "General":
        return "the reference's 0 for a general format"
    if counts_hours_on(reference, ours):
        return "the reference's time of day for a time that carries whole days"
    first, _, rest = ours.partition(";")
    if rest.startswith("[Red]") and same_code(reference, "0" if first == "General" else first):
        return "the reference's first part alone, without the red negative one"
    if "/" in ours and "#" in ours and same_code(reference, ours.replace("#", "0")):
        return "the reference's 0 for # in a fraction"
    return None


def value_type(cell, xf):
    t, _, value = cell
    if t == "n":
        code = xf["format"].lower()
        stripped = re.sub(r'"[^"]*"|\[[^\]]*\]|\\.', "", code)
        if re.search(r"[dy]", stripped) and re.search(r"[hs]", stripped):
            return "datetime"
        if re.search(r"[dy]", stripped) or (re.search(r"m", stripped) and not re.search(r"[hs]", stripped)
                                            and not re.search(r"[0#?]", stripped)):
            return "date"
        if re.search(r"[hs]", stripped):
            return "time"
        return "number"
    return {"s": "text", "str": "text", "b": "boolean", "e": "error", "blank": "blank"}.get(t, t)


def font_name_cause(cell, name, default_font):
    """The rule of the reference's own that gives a cell this font name, or
    None: the name no byte of the document asks for."""
    if cell[0] in ("s", "str") and name == "Times New Roman":
        return "the reference's Times New Roman for a text"
    if cell[0] in ("s", "str") and name == "":
        return "the reference's empty name for a text's own font"
    if name == default_font:
        return "the reference's own default font"
    return None


def same_formula(a, b):
    """Two formulas that read the same: blanks outside strings and the case
    of names apart."""
    def plain(f):
        parts = re.split(r'("(?:[^"]|"")*")', f.lstrip("="))
        return "".join(p if p.startswith('"') else re.sub(r"\s+", "", p).upper() for p in parts)
    return plain(a) == plain(b)


def property_cause(name, reference, ours):
    """The reference's own value for a property, or None."""
    if name == "cp:lastPrinted" and reference.startswith("1601-") and ours is None:
        return "the reference's 1601 for a document never printed"
    if name in ("cp:revision", "editing minutes") and reference == "0" and ours not in (None, "0"):
        return "the reference's own " + ("revision" if name == "cp:revision" else "editing time") + " of 0"
    return None


def compare(reference, ours, show):
    classes = ["type", "number format", "font name", "font", "fill", "alignment", "border", "formulas",
               "merged ranges", "widths", "heights", "hidden", "sheets", "properties"]
    agree = {c: 0 for c in classes}
    total = {c: 0 for c in classes}
    examples = {c: [] for c in classes}
    known = {c: {} for c in classes}

    def note(cls, ok, what, cause=None):
        total[cls] += 1
        agree[cls] += ok
        if not ok and cause:
            known[cls][cause] = known[cls].get(cause, 0) + 1
        if not ok and len(examples[cls]) < show:
            examples[cls].append(what)

    ref_names = [n for n, _ in reference.sheets]
    our_names = [n for n, _ in ours.sheets]
    for i, name in enumerate(ref_names):
        note("sheets", i < len(our_names) and our_names[i] == name, f"{name} / {our_names[i:i + 1]}")
    ours_by_name = dict(ours.sheets)
    for name, ref in reference.sheets:
        our = ours_by_name.get(name)
        if our is None:
            continue
        used_rows, used_columns = set(), set()
        for ref_id, cell in ref["cells"].items():
            used_rows.add(row_number(ref_id))
            used_columns.add(column_number(ref_id))
            rx = reference.styles[cell[1]]
            mine = our["cells"].get(ref_id, ("blank", 0, None))
            ox = ours.styles[mine[1]]
            where = f"{name}!{ref_id}"
            if cell[0] != "blank" or mine[0] != "blank":
                rt, ot = value_type(cell, rx), value_type(mine, ox)
                note("type", rt == ot, f"{where}: {rt} / {ot}")
                if rt in ("number", "date", "time", "datetime"):
                    cause = format_cause(rx["format"], ox["format"])
                    note("number format", same_code(rx["format"], ox["format"]), f"{where}: {rx['format']!r} / {ox['format']!r}",
                         cause)
            rf, of = rx["font"], ox["font"]
            same_font = (rf["size"] == of["size"] and rf["bold"] == of["bold"] and
                         rf["italic"] == of["italic"] and rf["underline"] == of["underline"] and
                         rf["strike"] == of["strike"] and (rf["colour"] or "000000") == (of["colour"] or "000000"))
            if cell[0] != "blank":
                note("font name", rf["name"] == of["name"], f"{where}: {rf['name']} / {of['name']}",
                     font_name_cause(cell, rf["name"], reference.default_font))
                note("font", same_font, f"{where}: {rf} / {of}")
            note("fill", rx["fill"] == ox["fill"], f"{where}: {rx['fill']} / {ox['fill']}")
            note("alignment", rx["align"] == ox["align"], f"{where}: {rx['align']} / {ox['align']}")
            note("border", rx["border"] == ox["border"], f"{where}: {rx['border']} / {ox['border']}")
        for at in sorted(set(ref["formulas"]) | set(our["formulas"])):
            rf, of = ref["formulas"].get(at), our["formulas"].get(at)
            note("formulas", rf is not None and of is not None and same_formula(rf, of), f"{name}!{at}: {rf!r} / {of!r}")
        for m in ref["merges"] | our["merges"]:
            note("merged ranges", m in ref["merges"] and m in our["merges"], f"{name}!{m}")
        for c in sorted(used_columns):
            rw = ref["widths"].get(c, ref["default_width"] or DEFAULT_WIDTH)
            ow = our["widths"].get(c, our["default_width"] or DEFAULT_WIDTH)
            note("widths", abs(rw - ow) <= WIDTH_TOLERANCE, f"{name} column {c}: {rw} / {ow}")
        for r in sorted(used_rows):
            rh = ref["heights"].get(r, ref["default_height"])
            oh = our["heights"].get(r, our["default_height"])
            note("heights", abs(rh - oh) <= HEIGHT_TOLERANCE, f"{name} row {r}: {rh} / {oh}")
        # Hidden columns and rows: those that hold a reference cell, and those either hides.
        for kind, used in (("columns", used_columns), ("rows", used_rows)):
            ref_hidden, our_hidden = ref["hidden " + kind], our["hidden " + kind]
            for n in sorted(used | ref_hidden | our_hidden):
                note("hidden", (n in ref_hidden) == (n in our_hidden), f"{name} {kind[:-1]} {n}: "
                     f"{n in ref_hidden} / {n in our_hidden}")
    for p in sorted(set(reference.properties) | set(ours.properties)):
        rp, op = reference.properties.get(p), ours.properties.get(p)
        note("properties", rp == op, f"{p}: {rp!r} / {op!r}", property_cause(p, rp, op) if rp is not None else None)
    return classes, agree, total, examples, known


def as_xlsx(path, scratch):
    """The workbook as .xlsx: an .ods is converted by LibreOffice."""
    if not path.lower().endswith(".ods"):
        return path
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        sys.exit("compare_workbooks.py: %s: converting an ODS needs LibreOffice (soffice)" % path)
    side = tempfile.mkdtemp(dir=scratch)
    profile = "file://" + os.path.join(scratch, "profile")
    subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", side, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    converted = os.path.join(side, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
    if not os.path.exists(converted):
        sys.exit("compare_workbooks.py: %s: LibreOffice did not convert it" % path)
    return converted


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("ours")
    parser.add_argument("--show", type=int, default=0, help="list the first N differences of each class")
    parser.add_argument("--known", action="store_true",
                        help="count apart the differences the reference makes of its own")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="compare-workbooks-") as scratch:
        classes, agree, total, examples, known = compare(Workbook(as_xlsx(args.reference, scratch)),
                                                         Workbook(as_xlsx(args.ours, scratch)), args.show)
    for c in classes:
        share = 100.0 * agree[c] / total[c] if total[c] else 100.0
        print(f"{c:15} {share:6.1f} %  ({agree[c]} of {total[c]})")
        if args.known:
            for cause, n in known[c].items():
                print(f"    {n} of the differences: {cause}")
        for e in examples[c]:
            print(f"    {e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
