"""SEAMTEST.COM booted from a floppy by our resident DOS layer in QEMU:
every check of its report says ok, the command tail arrives, and return
code 7 reaches the debug port.

Usage: test_seam.py SEAMTEST.IMG [floppy|ide]

With "ide" the image is the first hard disk, as a BIOS offers a USB stick:
the layer then reads with the geometry the BIOS reports, not the floppy's.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemu  # noqa: E402


def main():
    if not qemu.available():
        print("%s not found: skipped" % qemu.QEMU)
        return qemu.SKIP
    drive = sys.argv[2] if len(sys.argv) > 2 else "floppy"
    machine = qemu.Machine(sys.argv[1], drive=drive)
    failed = True
    try:
        ended = machine.wait_for_end(timeout=90)
        records, _ = machine.report()
        files = {r[1]: r[2] for r in records if r[0] == "file"}
        report = files.get("SEAMTEST.TXT", b"").decode("ascii", "replace").splitlines()
        print("\n".join(report))
        codes = [r[1] for r in records if r[0] in ("exit", "fail")]
        if not ended or codes != [7]:
            print("no end with return code 7 (got %s)" % codes)
        elif [line for line in report if not line.startswith("ok ")] != ["done"] or len(report) < 20:
            print("checks failed or the report is incomplete")
        elif set(files) != {"SEAMTEST.TXT"}:
            print("files left behind: %s" % sorted(files))
        else:
            failed = False
    finally:
        machine.quit()
        if failed:
            print("run kept in", machine.root)
        else:
            machine.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
