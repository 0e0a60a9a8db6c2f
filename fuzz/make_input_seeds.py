#!/usr/bin/env python3
"""Seeds for fuzz_inputs: each input is a parser's number (its first byte)
and that parser's input: the kit's example texts as crawl text, title,
banner and closing text, the example logo as a picture, and the built-in
asset block.

Usage: make_input_seeds.py OUT_DIR"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from asset_block import ASSET_FILES, asset_block  # noqa: E402


def main():
    out = sys.argv[1]
    read = lambda *path: open(os.path.join(ROOT, *path), "rb").read()
    seeds = {
        "text.bin": b"\0" + read("tests", "kit", "intro", "ad.txt"),
        "title.bin": b"\1NIGHT OWL",
        "banner.bin": b"\2CALL 555-0199 - 22:00 TO 07:00",
        "closing.bin": b"\3" + read("tests", "kit", "intro", "bye.txt"),
        "block.bin": b"\4" + asset_block([read("assets", name) for name in ASSET_FILES] + [b""]),
        "picture.bin": b"\5" + read("docs", "example-logo.png"),
        "closing-bytes.bin": b"\6" + read("assets", "signoff.txt"),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
