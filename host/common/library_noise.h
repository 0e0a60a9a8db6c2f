// Standard error closed to what a library prints by itself for a scope.
// ALSA's own configuration complaints (a machine without a sound card)
// come as lines of their own before SDL hands the error over in words,
// which the program then prints as its one line.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace host {

class LibraryNoiseMuted {
public:
    LibraryNoiseMuted() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
        if (nothing >= 0) close(nothing);
    }
    ~LibraryNoiseMuted() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    LibraryNoiseMuted(const LibraryNoiseMuted&) = delete;
    LibraryNoiseMuted& operator=(const LibraryNoiseMuted&) = delete;

private:
    int saved_ = -1;
};

}  // namespace host
