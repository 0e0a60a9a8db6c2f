#!/usr/bin/env python3
"""The floor under a renderer's cost: the CPU time (user + system) of
writing a file's bytes, already in memory, to a new file in 64 KB pieces.

Usage: write_floor.py FILE OUT   (prints the seconds)
"""
import os
import resource
import sys

PIECE = 1 << 16


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = memoryview(f.read())
    if os.path.exists(target):
        os.unlink(target)  # a new file, as a rendering writes
    before = resource.getrusage(resource.RUSAGE_SELF)
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    for at in range(0, len(data), PIECE):
        os.write(fd, data[at:at + PIECE])
    os.close(fd)
    after = resource.getrusage(resource.RUSAGE_SELF)
    print("%.6f" % ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)))


if __name__ == "__main__":
    main()
