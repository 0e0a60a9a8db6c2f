"""SEAMTEST.COM under DOSBox: every check line says ok, the command tail
arrives, and return code 7 reaches the batch file's ERRORLEVEL."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

ERRORLEVEL_BAT = [
    "SEAMTEST tail",
    "IF ERRORLEVEL 8 GOTO other",
    "IF ERRORLEVEL 7 GOTO seven",
    ":other",
    "ECHO other> RC.TXT",
    "GOTO end",
    ":seven",
    "ECHO 7> RC.TXT",
    ":end",
]


def main():
    if not dosbox.available():
        print("dosbox not found: skipped")
        return dosbox.SKIP
    run = dosbox.Run([sys.argv[1]], ERRORLEVEL_BAT)
    try:
        run.run(timeout=60)
        report = (run.read("SEAMTEST.TXT", "r") or "").splitlines()
        rc = (run.read("RC.TXT", "r") or "").strip()
        print("\n".join(report))
        failed = [line for line in report if not line.startswith("ok ")]
        if failed != ["done"] or len(report) < 20:
            print("checks failed or the report is incomplete")
            return 1
        if rc != "7":
            print("ERRORLEVEL after SEAMTEST: %r, want 7" % rc)
            return 1
        return 0
    finally:
        run.cleanup()


if __name__ == "__main__":
    sys.exit(main())
