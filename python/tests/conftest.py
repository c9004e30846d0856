"""What the package's tests share: the real samples, the documents the
fixture builder writes, and sdcconv to compare with. The paths come from the
environment the build's test sets (SDC_SAMPLES_DIR, SDC_TEST_DOCUMENTS,
SDC_SDCCONV); without them the tests that need them are skipped."""

import json
import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests"))
import sample_files  # noqa: E402  (the one way every test finds the real samples)

DOCUMENTS = os.environ.get("SDC_TEST_DOCUMENTS")
SDCCONV = os.environ.get("SDC_SDCCONV")


@pytest.fixture(scope="session")
def samples():
    return sample_files.all_paths()


@pytest.fixture(scope="session")
def documents():
    if not DOCUMENTS or not pathlib.Path(DOCUMENTS).is_dir():
        pytest.skip("SDC_TEST_DOCUMENTS names no folder of built documents")
    return pathlib.Path(DOCUMENTS)


@pytest.fixture(scope="session")
def sdcconv():
    """Runs sdcconv: (exit status, standard output bytes, standard error text)."""
    if not SDCCONV:
        pytest.skip("SDC_SDCCONV names no sdcconv")

    def run(*arguments):
        done = subprocess.run([SDCCONV, *map(str, arguments)], capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr.decode()

    return run


@pytest.fixture(scope="session")
def sdcconv_json(sdcconv):
    def document(path, *options):
        status, out, err = sdcconv(path, "-f", "json", *options)
        assert status == 0, err
        return json.loads(out)

    return document
