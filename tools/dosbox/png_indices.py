"""Reads 8-bit PNG images with the standard library only: the palette
indices of a palette PNG (as the recorder writes its frames), and the
samples of a grey, RGB or RGBA one (as a browser's screenshot); and
writes a grey one for the kit to read."""
import struct
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 6: 4}  # samples a pixel, by colour type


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
    width, height, colour_type, samples, palette = decode(data, rows)
    if colour_type != 3:
        raise ValueError("%s: not an 8-bit palette image" % path)
    return width, height, samples, palette


def decode(data, rows=None):
    """(width, height, colour type, bytes of row-major samples, the PLTE
    chunk's bytes) of an 8-bit, non-interlaced PNG: every row, or the first
    `rows` of them."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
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
    if depth != 8 or colour_type not in CHANNELS or header[6] != 0:
        raise ValueError("not an 8-bit, non-interlaced grey, RGB, RGBA or palette image")
    pixel = CHANNELS[colour_type]
    stride = width * pixel
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height if rows is None else min(rows, height)):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = row[x - pixel] if x >= pixel else 0
            b = previous[x]
            c = previous[x - pixel] if x >= pixel else 0
            row[x] = (row[x] + (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]) & 255
        out += row
        previous = row
    return width, height, colour_type, bytes(out), palette


def write_grey_png(path, width, height, light):
    """An 8-bit grey PNG, white where light(x, y), black elsewhere."""
    rows = b"".join(b"\0" + bytes(255 if light(x, y) else 0 for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
