"""What the compound file's own tables take counts in max_memory too: a
small file whose header counts a table for every sector of 256 MB is read
as far as the file goes, and past the limit the reading stops naming it."""

import pytest

import sdcfilter
from huge_table import sparse_with_huge_table


def test_the_tables_of_the_file_count_in_the_limit(documents, tmp_path):
    path = tmp_path / "huge-table.sdc"
    sparse_with_huge_table((documents / "example.sdc").read_bytes(), path, 256 << 20)
    frame = sdcfilter.read_sheet(path, header=None, max_memory="32M")
    assert frame.shape == sdcfilter.read_sheet(documents / "example.sdc", header=None).shape
    with pytest.raises(sdcfilter.MemoryLimitError, match="max_memory limit of 1,048,576 bytes"):
        sdcfilter.read_sheet(path, max_memory=1 << 20)
