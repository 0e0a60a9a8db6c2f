// Runs a host program in a directory of its own, as a user would from a
// shell, with what it prints kept in stdout.txt and stderr.txt there.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temporary_directory.h"

class ProgramRunTest : public ::testing::Test {
protected:
    // Runs `program` with `arguments` (shell words) in `dir`; its exit status,
    // or -1 when it did not exit normally.
    int run(const std::string& program, const std::string& arguments) {
        std::string command =
            "cd '" + dir.string() + "' && '" + program + "' " + arguments + " > stdout.txt 2> stderr.txt";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TemporaryDirectory scratch{"vumprogram"};
    const std::filesystem::path& dir = scratch.path();
};
