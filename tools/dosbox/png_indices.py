"""Reads the palette indices of an 8-bit palette PNG (as the recorder
writes its frames), with the standard library only."""
import struct
import zlib


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_indices(path, rows=None):
    """(width, height, bytes of row-major indices): every row, or the first
    `rows` of them."""
    width, height, indices, _ = read_indices_and_palette(path, rows)
    return width, height, indices


def read_indices_and_palette(path, rows=None):
    """(width, height, bytes of row-major indices, the PLTE chunk's bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, header, palette = 8, b"", None, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = header[:4]
    if depth != 8 or colour_type != 3:
        raise ValueError("%s: not an 8-bit palette image" % path)
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(width)
    for y in range(height if rows is None else min(rows, height)):
        start = y * (width + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + width])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            row[x] = (row[x] + (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]) & 255
        out += row
        previous = row
    return width, height, bytes(out), palette
