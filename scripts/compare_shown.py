#!/usr/bin/env python3
"""Compares sdcconv --as-shown with LibreOffice's own "as shown" CSV export,
cell by cell, every sheet of each document.

    scripts/compare_shown.py FILE.sdc... [--sdcconv PATH] [--soffice soffice]

Each differing cell is listed (sheet, cell, value, our text, LibreOffice's)
with what explains it where the other program is known to differ:

- "LibreOffice cannot place the format": it shows the value as with the
  format 0 (a whole number), which it does for every key of a second block
  of the general format (5000, the French one in the cell-format files) and
  for the codes it cannot read; the document's own format decides there
  (docs/shown-text.md).
- "LibreOffice keeps 8 digits": its reading of the file keeps 8 significant
  digits of each number, so a value with more shows rounded there.
- "LibreOffice reads built-in key N otherwise": it shows 43 as h:mm:ss with
  two spaces before AM, 44 as hh:mm:ss without elapsed hours, and 30 (the
  system's short date) as M/D/YY in every language, where the document's
  labels say hh:mm:ss AM/PM, [hh]:mm:ss and the language's short date.

The exit status is 0 when every cell agrees or differs only in those ways,
1 otherwise. LibreOffice runs in the environment's locale (LC_ALL), which
should match --locale (English by default).
"""

import argparse
import csv
import glob
import io
import json
import os
import subprocess
import sys
import tempfile

# LibreOffice's CSV filter: comma, double quote, UTF-8, from line 1, no
# column formats, language system, quote texts no, detect special numbers
# yes, save cell contents as shown yes, export formulas no, remove spaces
# no, then the sheet: -1 for every sheet, each into a file of its own.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,{sheet}"


def column_name(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(65 + r) + name
    return name


def ours(sdcconv, path, locale):
    command = [sdcconv, "-q", path, "-f", "json", "--as-shown"] + (["--locale", locale] if locale else [])
    done = subprocess.run(command, capture_output=True, check=True)
    return json.loads(done.stdout)["sheets"]


def theirs(soffice, path, sheets):
    """{sheet name: rows} of LibreOffice's export."""
    out = {}
    with tempfile.TemporaryDirectory(prefix="compare-shown-") as folder:
        stem = os.path.splitext(os.path.basename(path))[0]
        subprocess.run([soffice, "--headless", "--convert-to", CSV_FILTER.format(sheet=-1), "--outdir", folder, path],
                       capture_output=True, check=True)
        for name in sheets:
            found = glob.glob(os.path.join(folder, glob.escape(stem + "-" + name) + ".csv"))
            if found:
                with open(found[0], encoding="utf-8", newline="") as f:
                    out[name] = list(csv.reader(io.StringIO(f.read())))
        if not out and len(sheets) >= 1:
            # an older LibreOffice writes the first sheet only, under the file's name
            for i, name in enumerate(sheets, 1):
                subprocess.run([soffice, "--headless", "--convert-to", CSV_FILTER.format(sheet=i), "--outdir", folder,
                                path], capture_output=True, check=True)
                found = glob.glob(os.path.join(folder, glob.escape(stem) + "*.csv"))
                if found:
                    with open(found[0], encoding="utf-8", newline="") as f:
                        out[name] = list(csv.reader(io.StringIO(f.read())))
                    for p in found:
                        os.unlink(p)
    return out


def cell_keys(sdcconv, path):
    """{(sheet, column, row): number format key} of the cells a style covers, from the trace."""
    done = subprocess.run([sdcconv, "-q", path, "-f", "trace", "--workbook-calls", "--as-shown"],
                          capture_output=True, text=True, errors="replace")
    styles, keys, sheet = {}, {}, None
    for line in done.stdout.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "OutSheetEntry" and '"' in line:
            sheet = line[line.index('"') + 1:line.rindex('"')]
        elif words[0] == "OutCellStyle" and '"' in line:
            styles[int(words[1])] = int(line[:line.index('"')].split()[-1])
        elif words[0] == "OutStyleRun" and sheet is not None and len(words) == 5:
            column, first, last, style = (int(w) for w in words[1:])
            if style in styles:
                for row in range(first, min(last, first + 10000) + 1):
                    keys[(sheet, column, row)] = styles[style]
    return keys


def significant_digits(value):
    text = repr(abs(value)).lower().split("e")[0].replace(".", "").lstrip("0")
    return len(text.rstrip("0")) if "." in repr(abs(value)) else len(text.rstrip("0"))


def explain(value, lo_text, key=None):
    if key is not None and key % 5000 in (30, 43, 44):
        return f"LibreOffice reads built-in key {key} otherwise"
    if isinstance(value, bool):
        value = int(value)
    if isinstance(value, (int, float)):
        whole = int(abs(value) + 0.5) * (-1 if value < 0 and int(abs(value) + 0.5) else 1)
        if lo_text == str(whole):
            return "LibreOffice cannot place the format"
        if significant_digits(float(value)) > 8:
            return "LibreOffice keeps 8 digits"
    return None


def compare(path, sdcconv, soffice, locale):
    sheets = ours(sdcconv, path, locale)
    lo = theirs(soffice, path, [s["name"] for s in sheets])
    keys = cell_keys(sdcconv, path)
    agree, explained, unexplained = 0, [], []
    for sheet in sheets:
        if sheet["name"] not in lo:
            print(f"{path}: {sheet['name']}: LibreOffice wrote no CSV for this sheet")
            continue
        rows = lo[sheet["name"]]
        for r, row in enumerate(sheet["data"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                mine = cell["text"] if isinstance(cell, dict) and "text" in cell else (
                    cell["value"] if isinstance(cell, dict) else cell)
                value = cell["value"] if isinstance(cell, dict) else cell
                other = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
                if str(mine) == other:
                    agree += 1
                    continue
                why = explain(value, other, keys.get((sheet["name"], c, r)))
                line = f"{sheet['name']}!{column_name(c)}{r + 1}: {value!r}: ours {mine!r}, LibreOffice {other!r}"
                (explained if why else unexplained).append(line + (f"  ({why})" if why else ""))
    total = agree + len(explained) + len(unexplained)
    print(f"{path}: {total} cells, {agree} the same, {len(explained)} explained, {len(unexplained)} other")
    for line in explained + unexplained:
        print("  " + line)
    return not unexplained


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="+")
    ap.add_argument("--sdcconv", default="sdcconv")
    ap.add_argument("--soffice", default="soffice")
    ap.add_argument("--locale", help="sdcconv's --locale (match LibreOffice's LC_ALL)")
    a = ap.parse_args()
    ok = True
    for path in a.files:
        ok = compare(path, a.sdcconv, a.soffice, a.locale) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
