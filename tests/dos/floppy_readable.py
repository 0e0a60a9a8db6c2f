"""A floppy image as other systems see it: fsck.fat finds no fault in its
FAT12 file system, and mtools lists exactly the given files in its root
directory and reads each back byte for byte. So the disk that boots
through our own layer is also one that DOS, Linux or any file tool reads.

Usage: floppy_readable.py IMAGE FILE...   (skipped without mtools and dosfstools)
"""
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import checklist  # noqa: E402

SKIP = 77
TOOLS = ("mdir", "mcopy", "fsck.fat")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    image, files = sys.argv[1], sys.argv[2:]
    # fsck.fat lives in /usr/sbin, which a user's PATH may leave out.
    search = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])
    found = {t: shutil.which(t, path=search) for t in TOOLS}
    missing = [t for t, path in found.items() if path is None]
    if missing:
        print("%s not found: skipped" % ", ".join(missing))
        return SKIP
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    check = checklist.Checklist()

    fsck = subprocess.run([found["fsck.fat"], "-n", image], capture_output=True, text=True)
    check(fsck.returncode == 0, "fsck.fat finds no fault (%s)" % fsck.stdout.strip().splitlines()[-1:])
    listing = subprocess.run([found["mdir"], "-b", "-i", image, "::"], capture_output=True, text=True, env=env)
    names = sorted(line.strip().rpartition("/")[2] for line in listing.stdout.splitlines() if line.strip())
    wanted = sorted(os.path.basename(f).upper() for f in files)
    check(names == wanted, "the root directory holds %s (got %s)" % (wanted, names))
    out = tempfile.mkdtemp(prefix="vumfloppy")
    try:
        for path in files:
            copy = os.path.join(out, os.path.basename(path))
            read = subprocess.run([found["mcopy"], "-n", "-i", image, "::" + os.path.basename(path).upper(), copy],
                                  capture_output=True, env=env)
            same = read.returncode == 0 and read_bytes(copy) == read_bytes(path)
            check(same, "%s reads back as it was built" % os.path.basename(path))
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
