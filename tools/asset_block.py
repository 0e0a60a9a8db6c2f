"""The program's asset block as the tests and tools make one by hand."""
import struct

# The program's assets in the asset block's order, as files in assets/; the
# palette, last, is left empty (the program's own colours).
ASSET_FILES = ("font8x8.bin", "crawl.txt", "title.bin", "banner.bin", "signoff.txt", "vum.mod")


def asset_block(assets):
    """The asset block of `assets`: "VUMA", its size, no far module, an
    (offset, size) pair per asset, then the assets, each closed by a NUL."""
    header = 10 + 4 * len(assets)
    table, body, offset = b"", b"", header
    for asset in assets:
        table += struct.pack("<HH", offset, len(asset))
        body += asset + b"\0"
        offset += len(asset) + 1
    return b"VUMA" + struct.pack("<HI", header + len(body), 0) + table + body
