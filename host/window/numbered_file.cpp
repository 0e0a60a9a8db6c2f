#include "host/window/numbered_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

int create_numbered_file(const std::string& directory, const std::string& extension, std::string& path,
                         std::string& error) {
    for (int number = 1; number <= 9999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/vumintro-%04d.", number);
        path = directory + name + extension;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return -1;
        }
    }
    error = "vumintro-0001." + extension + " to vumintro-9999." + extension + " all exist in " + directory;
    return -1;
}

}  // namespace host
