"""The check list of a test script that drives an emulator, a browser or a
host program: each check printed as ok or FAIL, the failures remembered, and
the run's folders kept for a look when something failed."""
import shutil


class Checklist:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def status(self):
        return 1 if self.failures else 0

    def keep_or_remove(self, *folders, label="kept in"):
        """After a failure the folders stay and are named; otherwise they go."""
        if self.failures:
            print(label, *folders)
            return
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)
