// A fresh temporary directory for one test's software PC: its DOS files
// live there, and it is removed with everything in it when the test ends.
#pragma once
#include "machine/machine.h"
#include "tests/support/temporary_directory.h"

class ScratchDirectory : public TemporaryDirectory {
public:
    explicit ScratchDirectory(const char* prefix = "vumintro") : TemporaryDirectory(prefix) {}

    // A machine whose working directory is this one.
    machine::MachineConfig config(unsigned memory_kb = 640) const {
        machine::MachineConfig c;
        c.memory_kb = memory_kb;
        c.working_directory = path().string();
        return c;
    }
};
