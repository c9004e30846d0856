"""The real sample documents, read in place and never copied into the
repository: the folder SDC_SAMPLES_DIR names in the environment, else the one
the build was configured with, else ../shared/samples beside the clone. A
clone without them skips each test that needs them with one line saying which
file is missing and where it was looked for.

    import sample_files
    path = sample_files.path("nimp-calc31.sdc")   # skips the test when it is not there

unittest.SkipTest is what pytest skips on too, so the same call serves the
package's pytest suite and the unittest scripts.
"""

import os
import pathlib
import unittest

DEFAULT = pathlib.Path(__file__).resolve().parents[2] / "shared" / "samples"
HINT = "(set SDC_SAMPLES_DIR to the folder of real samples, or put them in ../shared/samples)"
SKIP_EXIT_STATUS = 77  # what a script whose every test was skipped exits with (CTest's SKIP_RETURN_CODE)

configured = None  # the folder the build names, given by a script's --samples


def folder():
    return pathlib.Path(os.environ.get("SDC_SAMPLES_DIR") or configured or DEFAULT)


def missing(*names):
    """Why a test that reads these samples cannot run, or "" when it can. No
    names asks for at least one .sdc file in the folder."""
    where = folder()
    if not where.is_dir():
        return f"no real samples: {where} is not a folder {HINT}"
    for name in names:
        if not (where / name).is_file():
            return f"no real sample {name} in {where} {HINT}"
    if not names and not any(where.glob("*.sdc")):
        return f"no real samples: {where} holds no .sdc file {HINT}"
    return ""


def require(*names):
    reason = missing(*names)
    if reason:
        raise unittest.SkipTest(reason)


def path(name):
    """The sample's path as a string; skips the test when it is not there."""
    require(name)
    return str(folder() / name)


def all_paths():
    """Every .sdc file of the folder, sorted; skips the test when there is none."""
    require()
    return sorted(folder().glob("*.sdc"))


def report_skips(result):
    """After a unittest run: one line saying how many tests were skipped for
    want of samples and why. Returns the exit status the script should end
    with: SKIP_EXIT_STATUS when nothing but skips ran."""
    def test_id(test):  # a subtest's skip counts for its test
        return getattr(test, "test_case", test).id()

    wanting = {}
    for test, reason in result.skipped:
        if reason.startswith("no real sample"):
            wanting.setdefault(test_id(test), reason)
    if wanting:
        print(f"{len(wanting)} of {result.testsRun} tests skipped: {next(iter(wanting.values()))}", flush=True)
    if not result.wasSuccessful():
        return 1
    skipped = {test_id(test) for test, _ in result.skipped}
    return SKIP_EXIT_STATUS if result.testsRun and len(skipped) == result.testsRun else 0
