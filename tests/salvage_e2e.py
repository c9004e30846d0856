#!/usr/bin/env python3
"""sdcconv --salvage on damaged copies of the real sample files: each cut at
many points and with single sectors wiped to zeros. Every cell that comes out
must equal the undamaged file's cell at the same place, but for a number whose
format the damage took: it comes as the plain number, and is counted; a cell
the damage cut is left out. Prints the share of the undamaged cells that came
back.

    salvage_e2e.py --sdcconv PATH/sdcconv [--samples DIR]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import sample_files

ARGS = None
SAMPLES = ["nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc", "example-calc52.sdc"]
EXIT_FROM_DAMAGED = 3
SECTOR = 512
CUTS_PER_FILE = 24
WIPES_PER_FILE = 40
CUTS_THROUGH_WIPES = 6


def run(*args):
    done = subprocess.run([ARGS.sdcconv, *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def cells(document):
    """{(sheet, row, column): value} of every non-empty cell of a JSON output."""
    out = {}
    for s, sheet in enumerate(document["sheets"]):
        for r, row in enumerate(sheet["data"]):
            for c, value in enumerate(row):
                if value is not None and value != "":
                    out[(s, r, c)] = value
    return out


def said_left_out(err):
    """How many cells stderr says were left out ("left out: 2 cells the end of
    the stream cuts"), and how many numbers it says came without their
    formats ("; 3 numbers whose formats the damage took are given as plain
    numbers")."""
    said = re.search(r"came out: (.*)", err)
    if not said:
        return 0, 0
    cut = re.search(r"left out: (\d+) cells? the end of the stream cuts", said.group(1))
    plain = re.search(r"; (\d+) numbers? whose formats? the damage took (?:is|are) given as plain", said.group(1))
    return (int(cut.group(1)) if cut else 0), (int(plain.group(1)) if plain else 0)


def damaged_copies(data):
    """(what, bytes) of each damaged copy: cuts spread over the file, single
    sectors wiped, spread over the sectors after the header, and cuts inside
    a sector wiped before them."""
    copies = []
    for i in range(1, CUTS_PER_FILE + 1):
        at = SECTOR + (len(data) - SECTOR) * i // (CUTS_PER_FILE + 1)
        copies.append(("cut at %d" % at, data[:at]))
    copies.append(("header wiped", bytes(SECTOR) + data[SECTOR:]))
    sectors = (len(data) - SECTOR) // SECTOR
    step = max(1, sectors // WIPES_PER_FILE)
    for sector in range(0, sectors, step):
        at = SECTOR * (sector + 1)
        copies.append(("sector %d wiped" % sector, data[:at] + bytes(SECTOR) + data[at + SECTOR:]))
    # A cut inside a wiped sector leaves a part of one, all zeros.
    for i in range(1, CUTS_THROUGH_WIPES + 1):
        at = SECTOR * (1 + sectors * i // (CUTS_THROUGH_WIPES + 1))
        copies.append(("wiped-then-cut at %d" % (at + SECTOR // 3), data[:at] + bytes(SECTOR // 3)))
    return copies


class Salvage(unittest.TestCase):
    # By kind of damage and by file: [copies, cells of the undamaged files,
    # cells recovered, said left out, said to have lost their formats].
    totals = {}

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sdc-salvage-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def convert(self, path, *more):
        status, out, err = run(path, "-f", "json", *more)
        return status, (json.loads(out) if out else None), err

    def test_sound_files_convert_as_without_salvage(self):
        for name in SAMPLES:
            with self.subTest(name):
                path = sample_files.path(name)
                plain = run(path, "-f", "json")
                salvaged = run(path, "-f", "json", "--salvage")
                self.assertEqual(salvaged, plain)
                self.assertEqual(salvaged[0], 0)

    def test_damaged_copies_give_back_only_true_cells(self):
        for name in SAMPLES:
            data = open(sample_files.path(name), "rb").read()
            status, whole, err = self.convert(sample_files.path(name))
            self.assertEqual(status, 0, err)
            truth = cells(whole)
            # Each number as it is without its format.
            status, plain, err = self.convert(sample_files.path(name), "--no-cell-formats")
            self.assertEqual(status, 0, err)
            plain = cells(plain)
            for what, damaged in damaged_copies(data):
                with self.subTest(file=name, damage=what):
                    path = os.path.join(self.dir, name)
                    with open(path, "wb") as f:
                        f.write(damaged)
                    status, got, err = self.convert(path, "--salvage")
                    self.assertIn(status, (0, 1, EXIT_FROM_DAMAGED), err)
                    if status == 1:
                        self.assertIn("damaged", err)
                        self.assertIsNone(got)
                    if status == EXIT_FROM_DAMAGED:
                        self.assertIn("converted from a damaged file; the output may be incomplete", err)
                    if status == 0:  # the damage missed everything the document needs
                        self.assertEqual(got, whole)
                    came = cells(got) if got else {}
                    differ = {k: (v, truth.get(k)) for k, v in came.items() if truth.get(k) != v}
                    lost_formats = {k for k, (v, _) in differ.items() if plain.get(k) == v}
                    wrong = {k: d for k, d in differ.items() if k not in lost_formats}
                    self.assertEqual(wrong, {}, "cells that differ from the undamaged file")
                    left_out, given_plain = said_left_out(err)
                    self.assertLessEqual(len(lost_formats), given_plain,
                                         "numbers that lost their formats, not all said to")
                    for key in (what.split()[0], name):
                        t = Salvage.totals.setdefault(key, [0, 0, 0, 0, 0])
                        t[0] += 1
                        t[1] += len(truth)
                        t[2] += len(came)
                        t[3] += left_out
                        t[4] += given_plain

    def test_what_was_found_and_what_came_out_is_said(self):
        data = open(sample_files.path("cellformats-calc5.sdc"), "rb").read()
        path = os.path.join(self.dir, "cut.sdc")
        with open(path, "wb") as f:
            f.write(data[: len(data) * 19 // 20])  # the directory, at the end, is lost
        status, out, err = run(path, "--salvage", "-f", "info")
        self.assertEqual(status, EXIT_FROM_DAMAGED, err)
        for said in (out, err):
            self.assertIn("converted from a damaged file; the output may be incomplete", said)
            self.assertIn("the directory is lost", said)
            self.assertIn("StarCalcDocument: found from its sector chain, cut at", said)
            self.assertIn("SfxStyleSheets: found from its sector chain", said)
            self.assertIn("SfxDocumentInfo: found from its chain in the mini stream", said)
            self.assertRegex(said, r"came out: \d+ sheets, \d+ cells")
        # A whole file says nothing of the kind.
        status, out, err = run(sample_files.path("cellformats-calc5.sdc"), "--salvage", "-f", "info")
        self.assertEqual((status, err), (0, ""))
        self.assertNotIn("Damaged", out)

    def test_help_lists_the_exit_status_of_a_salvage(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        self.assertIn("--salvage", out)
        self.assertIn("3 converted from a damaged file; the output may be incomplete", " ".join(out.split()))

    def test_without_salvage_the_damage_message_suggests_it(self):
        data = open(sample_files.path("cellformats-calc5.sdc"), "rb").read()
        path = os.path.join(self.dir, "cut.sdc")
        with open(path, "wb") as f:
            f.write(data[: len(data) * 3 // 4])
        status, out, err = run(path)
        self.assertEqual(status, 1)
        self.assertEqual(out, "")
        self.assertIn("--salvage", err)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdcconv", required=True)
    parser.add_argument("--samples", help="the folder of real samples the build names (SDC_SAMPLES_DIR overrides it)")
    ARGS, rest = parser.parse_known_args()
    sample_files.configured = ARGS.samples
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False)
    totals = dict(Salvage.totals)  # by kind of damage, then by file
    if totals:
        totals["all"] = [sum(t[i] for k, t in Salvage.totals.items() if k not in SAMPLES) for i in range(5)]
    for kind, (copies, expected, recovered, left_out, given_plain) in totals.items():
        print("salvage, %s: %d damaged copies, %d of %d cells recovered (%.1f %%), %d said to be left out, "
              "%d to have lost their formats"
              % (kind, copies, recovered, expected, 100.0 * recovered / expected, left_out, given_plain),
              file=sys.stderr)
    sys.exit(sample_files.report_skips(program.result))


if __name__ == "__main__":
    main()
