#!/usr/bin/env python3
"""Checks that the source folders include one another only downwards.

Usage: check_includes.py [SOURCE_DIR]

Every `#include "folder/file"` line is an arrow from the including file's
floor to the included file's floor. The floors and what each may use:

    pc/                  the seam: ports, registers, shared records, asset formats
    frame/dos_services   the DOS services, under every subsystem
    screen/, player/     the picture; the module player
    sound/               the card, which drives the player
    frame/program.h      the program as the front ends see it, over pc/
    frame/               the main sequence over all of them
    assets/              the built-in assets, over pc/
    machine/, dos/       the two machines that implement pc/
    host/common/         what the front ends share: they see the program
                         through frame/program.h alone
    the player's front   host/mod/ and host/common/module_check: the module
    end                  player and its card driver on their own
    host/<front end>/    one front end each

tests/, bench/, fuzz/ and tools/ stand on top and may use anything, but no
floor may use them. An arrow to a floor not in the including floor's list is
reported with its file and line; exit status 1 if there is one.
"""
import os
import re
import sys

# Each floor with the floors directly below it; the floors it may use are
# these and everything they may use in turn.
FLOORS = {
    "pc": [],
    "services": ["pc"],
    "screen": ["services"],
    "player": ["services"],
    "sound": ["player"],
    "program interface": ["pc"],
    "frame": ["screen", "sound", "program interface"],
    "assets": ["pc"],
    "machine": ["pc", "assets"],
    "dos": ["pc", "assets"],
    "host/common": ["program interface", "machine"],
    "host/player": ["host/common", "sound"],
    "host/front end": ["host/common", "host/player"],
}
ON_TOP = ("tests", "bench", "fuzz", "tools")
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".S", ".asm")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(path):
    """The floor a repository path belongs to, or None outside the floors."""
    parts = path.split("/")
    top = parts[0]
    if top in ON_TOP:
        return "top"
    stem = os.path.splitext(parts[-1])[0]
    if top == "frame" and stem == "dos_services":
        return "services"
    if path == "frame/program.h":
        return "program interface"
    if top == "host" and len(parts) > 2:
        if parts[1] == "mod" or (parts[1] == "common" and stem == "module_check"):
            return "host/player"
        return "host/common" if parts[1] == "common" else "host/front end"
    return top if top in FLOORS else None


def reachable(floor):
    """The floors `floor` may include: itself and everything below it."""
    seen, todo = {floor}, [floor]
    while todo:
        for below in FLOORS[todo.pop()]:
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def wrong_arrows(root):
    """(file, line number, included path) for each arrow that runs upwards."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            source = floor_of(path)
            if source is None or source == "top":
                continue
            allowed = reachable(source)
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    target = floor_of(match.group(1))
                    if target is not None and target not in allowed:
                        found.append((path, number, match.group(1)))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = wrong_arrows(root)
    for path, number, included in found:
        print("%s:%d: includes %s: %s may not use %s"
              % (path, number, included, floor_of(path), floor_of(included)))
    if found:
        return 1
    print("include floors: every arrow runs downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
