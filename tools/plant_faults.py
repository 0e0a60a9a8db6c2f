#!/usr/bin/env python3
"""Plants each fault of tools/faults.txt alone into a scratch copy of a
revision, builds, runs the fast suite (docs/tests.md: ctest -LE dosbox,
everything but the emulators that run in real time) and prints which
faults were caught. A tool to run before and after big changes, not a CI
step: it builds once and then once more per fault. A fault that no longer
applies (its text is gone or not unique) is a stale entry: it is listed
and the run fails, so that the list follows the code.

  tools/plant_faults.py [--rev REV] [--faults FILE] [--scratch DIR] [--jobs N] [--keep]

REV defaults to HEAD (committed work only). A fault counts as caught when
a test that passed without any fault fails with it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_faults(path):
    faults, current = [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, _, value = line.strip().partition(":")
            value = value[1:] if value.startswith(" ") else value
            value = value.replace("\\n", "\n")
            if key == "fault":
                current = {"title": value, "places": []}
                faults.append(current)
            elif key == "in":
                current["places"].append({"file": value})
            elif key in ("find", "replace"):
                current["places"][-1][key] = value
            else:
                sys.exit("%s: unknown line %r" % (path, line))
    return faults


def plant(tree, fault):
    """Applies the first alternative whose text occurs exactly once; returns
    (file, original text) to restore, or None when none applies."""
    for place in fault["places"]:
        path = os.path.join(tree, place["file"])
        if not os.path.exists(path):
            continue
        with open(path) as f:
            text = f.read()
        if text.count(place["find"]) != 1:
            continue
        with open(path, "w") as f:
            f.write(text.replace(place["find"], place["replace"]))
        return path, text
    return None


def build(tree, jobs):
    result = subprocess.run(["cmake", "--build", os.path.join(tree, "build"), "-j%d" % jobs],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode == 0


# The fast suite of docs/tests.md.
FAST_SUITE = ["-LE", "dosbox"]


def failing_tests(tree, jobs):
    result = subprocess.run(["ctest", "--test-dir", os.path.join(tree, "build")] + FAST_SUITE +
                            ["-j%d" % jobs, "--timeout", "300"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    failed, listing = [], False
    for line in result.stdout.splitlines():
        if "The following tests FAILED" in line:
            listing = True
        elif listing:
            m = re.match(r"\s*\d+ - (\S+)", line)
            if m:
                failed.append(m.group(1))
    return set(failed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rev", default="HEAD")
    parser.add_argument("--faults", default=os.path.join(ROOT, "tools", "faults.txt"))
    parser.add_argument("--scratch", help="folder for the copy (default: a new one under the temporary folder)")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--keep", action="store_true", help="leave the scratch copy")
    args = parser.parse_args()
    faults = read_faults(args.faults)
    scratch = args.scratch or tempfile.mkdtemp(prefix="vumfaults-")
    tree = os.path.join(scratch, "tree")
    os.makedirs(tree)
    try:
        archive = subprocess.run(["git", "-C", ROOT, "archive", args.rev], stdout=subprocess.PIPE, check=True)
        subprocess.run(["tar", "-x", "-C", tree], input=archive.stdout, check=True)
        subprocess.run(["cmake", "-S", tree, "-B", os.path.join(tree, "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       stdout=subprocess.DEVNULL, check=True)
        if not build(tree, args.jobs):
            sys.exit("%s does not build" % args.rev)
        baseline = failing_tests(tree, args.jobs)
        if baseline:
            print("failing without a fault (not counted): %s" % ", ".join(sorted(baseline)))
        rows = []
        for fault in faults:
            planted = plant(tree, fault)
            if planted is None:
                rows.append((fault["title"], "STALE: does not apply", ""))
                print("%s: STALE: its text is not in the code once" % fault["title"], file=sys.stderr)
                continue
            try:
                if not build(tree, args.jobs):
                    rows.append((fault["title"], "does not build", ""))
                    continue
                failed = sorted(failing_tests(tree, args.jobs) - baseline)
                shown = ", ".join(failed[:4]) + (" and %d more" % (len(failed) - 4) if len(failed) > 4 else "")
                rows.append((fault["title"], "caught" if failed else "SURVIVED", shown))
            finally:
                path, text = planted
                with open(path, "w") as f:
                    f.write(text)
            print("%s: %s" % (fault["title"], rows[-1][1]), file=sys.stderr)
        build(tree, args.jobs)
        print("| fault | result | failing tests |\n|---|---|---|")
        for title, result, tests in rows:
            print("| %s | %s | %s |" % (title, result, tests))
        caught = sum(1 for r in rows if r[1] == "caught")
        print("\n%d of %d faults caught at %s" % (caught, len(rows), args.rev))
        stale = [r[0] for r in rows if r[1].startswith("STALE")]
        if stale:
            print("stale entries in %s (update or remove them): %s" % (args.faults, "; ".join(stale)))
            sys.exit(1)
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
