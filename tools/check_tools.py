#!/usr/bin/env python3
"""The tools the suite needs, and whether each is here. A test of a tool
that is missing skips itself; under CI=true a missing tool fails this
check, so that the run fails instead of passing with those tests skipped.

Usage: check_tools.py SOURCE_DIR
Exit 0 when every tool is here, 1 when one is missing under CI=true,
77 (skipped) when one is missing elsewhere."""
import os
import shutil
import sys

SKIP = 77


def needed(root):
    """(what, whether it is here) for every tool a test needs."""
    on_path = lambda *names: all(shutil.which(n) for n in names)
    emulators = os.path.join(root, "tools", "dosboxx", "node_modules", "emulators", "package.json")
    return [
        ("dosbox, Xvfb and xdotool (the DOSBox tests)", on_path("dosbox", "Xvfb", "xdotool")),
        ("qemu-system-i386 (the QEMU tests)", on_path("qemu-system-i386")),
        ("chromium (the web page's tests)", on_path("chromium") or on_path("chromium-browser")),
        ("ffmpeg (videos)", on_path("ffmpeg", "ffprobe")),
        ("emscripten (the web page)", on_path("emcmake", "emcc")),
        ("node and the emulators package (the DOSBox-X tests; tools/install-deps)",
         on_path("node") and os.path.exists(emulators)),
        ("sox (the sound comparisons)", on_path("sox")),
    ]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    missing = [what for what, here in needed(root) if not here]
    for what in missing:
        print("missing: %s" % what)
    if not missing:
        print("every tool the suite needs is here")
        return 0
    if os.environ.get("CI") == "true":
        print("CI=true: the tests of these tools would be skipped, so the run fails (tools/install-deps installs them)")
        return 1
    return SKIP


if __name__ == "__main__":
    sys.exit(main())
