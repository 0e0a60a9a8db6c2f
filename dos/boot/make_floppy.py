"""Builds a bootable 1.44 MB FAT12 floppy image: our boot sector, the
resident DOS layer in the reserved sectors after it, and the given files
in the root directory, each stored in consecutive clusters. The first file
is the program that the layer runs, with the given command tail.

Usage: make_floppy.py BOOT.BIN LAYER.BIN OUT.IMG PROGRAM.COM [FILE...] [--tail TEXT]
"""
import argparse
import os
import struct
import sys

SECTOR = 512
TOTAL_SECTORS = 2880
SECTORS_PER_FAT = 9
ROOT_ENTRIES = 224
ROOT_SECTORS = ROOT_ENTRIES * 32 // SECTOR
LAYER_LIMIT = 0x2000 - 0x500   # the layer lies at 0500h, the bounce buffer at 2000h
TRACK_SECTORS = 18             # the boot sector reads the layer from the first track
HEADER_MAGIC = b"VUMDOS"
HEADER_OFFSET = 3              # after the layer's jump
TAIL_BYTES = 128
DOS_DATE = (1997 - 1980) << 9 | 1 << 5 | 1   # fixed, so images are reproducible
DOS_TIME = 0


def dos_name(path):
    """The 11-byte directory form of a file's name (8.3, uppercase)."""
    base, _, ext = os.path.basename(path).upper().partition(".")
    if not base or len(base) > 8 or len(ext) > 3:
        raise ValueError("not an 8.3 name: %s" % path)
    return (base.ljust(8) + ext.ljust(3)).encode("ascii")


def command_tail(text):
    data = text.encode("cp866")
    if len(data) > 126 or b"\r" in data:
        raise ValueError("a command tail holds at most 126 bytes and no CR")
    return (bytes([len(data)]) + data + b"\r").ljust(TAIL_BYTES, b"\0")


def patched_layer(layer, program, tail):
    if len(layer) > LAYER_LIMIT:
        raise ValueError("the layer has %d bytes, more than %d" % (len(layer), LAYER_LIMIT))
    if layer[HEADER_OFFSET:HEADER_OFFSET + len(HEADER_MAGIC)] != HEADER_MAGIC:
        raise ValueError("the layer has no header")
    at = HEADER_OFFSET + len(HEADER_MAGIC)
    header = dos_name(program) + command_tail(tail)
    return layer[:at] + header + layer[at + len(header):]


def fat12(chains, cluster_count):
    """FAT12 bytes: media F0h, then each file's chain of clusters."""
    entries = [0xFF0, 0xFFF] + [0] * cluster_count
    for first, count in chains:
        for c in range(first, first + count):
            entries[c] = c + 1 if c + 1 < first + count else 0xFFF
    data = bytearray()
    for i in range(0, len(entries), 2):
        a = entries[i]
        b = entries[i + 1] if i + 1 < len(entries) else 0
        data += bytes([a & 0xFF, (a >> 8) | ((b & 0xF) << 4), b >> 4])
    return bytes(data).ljust(SECTORS_PER_FAT * SECTOR, b"\0")


def directory_entry(name, attributes, cluster, size):
    return struct.pack("<11sB10sHHHI", name, attributes, b"\0" * 10, DOS_TIME, DOS_DATE, cluster, size)


def build(boot, layer, files, tail):
    layer_sectors = -(-len(layer) // SECTOR)
    reserved = 1 + layer_sectors
    if reserved > TRACK_SECTORS:
        raise ValueError("the layer does not fit in the first track")
    boot = bytearray(boot)
    if len(boot) != SECTOR or boot[510:512] != b"\x55\xAA":
        raise ValueError("not a boot sector")
    struct.pack_into("<H", boot, 14, reserved)
    data_start = reserved + 2 * SECTORS_PER_FAT + ROOT_SECTORS
    cluster_count = TOTAL_SECTORS - data_start
    image = bytearray(TOTAL_SECTORS * SECTOR)
    image[0:SECTOR] = boot
    image[SECTOR:SECTOR + len(layer)] = layer
    root = directory_entry(b"VUMINTRO   ", 0x08, 0, 0)
    chains = []
    cluster = 2
    for path in files:
        with open(path, "rb") as f:
            content = f.read()
        count = max(1, -(-len(content) // SECTOR))
        if cluster + count - 2 > cluster_count:
            raise ValueError("the files do not fit on the disk")
        at = (data_start + cluster - 2) * SECTOR
        image[at:at + len(content)] = content
        root += directory_entry(dos_name(path), 0x20, cluster if content else 0, len(content))
        if content:
            chains.append((cluster, count))
            cluster += count
    fat = fat12(chains, cluster_count)
    for copy in range(2):
        at = (reserved + copy * SECTORS_PER_FAT) * SECTOR
        image[at:at + len(fat)] = fat
    at = (reserved + 2 * SECTORS_PER_FAT) * SECTOR
    image[at:at + len(root)] = root
    return bytes(image)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("boot")
    parser.add_argument("layer")
    parser.add_argument("output")
    parser.add_argument("files", nargs="+", help="the program first, then other files")
    parser.add_argument("--tail", default="", help="the program's command tail")
    args = parser.parse_args()
    try:
        with open(args.boot, "rb") as f:
            boot = f.read()
        with open(args.layer, "rb") as f:
            layer = patched_layer(f.read(), args.files[0], args.tail)
        image = build(boot, layer, args.files, args.tail)
    except (OSError, ValueError) as e:
        print("make_floppy: %s" % e, file=sys.stderr)
        return 1
    with open(args.output + ".part", "wb") as f:
        f.write(image)
    os.replace(args.output + ".part", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
