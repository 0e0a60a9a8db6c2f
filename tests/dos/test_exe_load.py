"""EXECHECK.EXE booted from a floppy by our resident DOS layer in QEMU: it
ends with return code 42, which it gives only when the layer loaded it as
DOS loads an .EXE (relocated, at the header's CS:IP and SS:SP).

Usage: test_exe_load.py EXECHECK.IMG
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "qemu"))
import qemu  # noqa: E402


def main():
    if not qemu.available():
        print("%s not found: skipped" % qemu.QEMU)
        return qemu.SKIP
    machine = qemu.Machine(sys.argv[1])
    try:
        ended = machine.wait_for_end(timeout=60)
        records, _ = machine.report()
    finally:
        machine.quit()
    codes = [r[1] for r in records if r[0] in ("exit", "fail")]
    ok = ended and codes == [42]
    print("%s the .EXE ended with return code 42 (got %s)" % ("ok  " if ok else "FAIL", codes))
    if ok:
        machine.cleanup()
    else:
        print("run kept in", machine.root)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
