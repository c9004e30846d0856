"""A sound compound file made hostile for its size: written as a sparse file
of many bytes (a few KB on disk) whose header counts a sector of the sector
table for nearly every sector of it. A reader that sizes its table from the
header takes memory in proportion to the count; one that reads as far as the
file goes takes 1/128 of the file."""

import struct


def sparse_with_huge_table(data, path, size):
    """Writes the compound file data to path as a sparse file of size bytes
    whose header counts a sector of the sector table for nearly every sector
    of it, listed by one sector of the list (appended) that leads to itself
    and gives the file's first table sector each time."""
    shift = struct.unpack_from("<H", data, 30)[0]
    sector = 1 << shift
    per_sector = sector // 4
    first_table = struct.unpack_from("<I", data, 76)[0]
    listed = (len(data) - sector) // sector
    head = bytearray(data[:sector])
    head[76:76 + 4 * 109] = struct.pack("<109I", *([first_table] * 109))
    struct.pack_into("<I", head, 44, size // sector - 1 - per_sector)
    struct.pack_into("<I", head, 68, listed)
    list_sector = struct.pack("<%dI" % per_sector, *([first_table] * (per_sector - 1) + [listed]))
    with open(path, "wb") as f:
        f.write(bytes(head) + data[sector:sector + listed * sector] + list_sector)
        f.truncate(size)
