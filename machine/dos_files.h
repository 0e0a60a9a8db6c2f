// DOS file handles on host files. A DOS name is looked up in the machine's
// working directory: a drive prefix is dropped, '\' separates directories,
// and a name cannot leave the working directory (".." is "path not found").
// Names are used as written; the host's file system decides about case.
//
// Handles 0 to 4 are the standard devices DOS opens for every process;
// writes to 1 and 2 go to the console. Files get handles 5 to 19, the
// twenty entries of a process's handle table.
#pragma once
#include <functional>
#include <string>

#include "pc/types.h"

namespace machine {

// A file service's registers as DOS leaves them: a count, handle or DX:AX
// position in `value`, or the DOS error code with the carry flag.
struct FileResult {
    u32 value = 0;
    bool carry = false;
};

class DosFiles {
public:
    static constexpr int handle_count = 20;
    static constexpr int first_file_handle = 5;

    // `console` receives the bytes written to the standard output devices.
    DosFiles(std::string working_directory, std::function<void(u8)> console);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // 3Ch: creates or truncates; read-only attribute bit 0 is kept on the host.
    FileResult create(const char* name, u16 attributes);
    // 3Dh: access mode 0 read, 1 write, 2 both (low three bits).
    FileResult open(const char* name, u8 access_mode);
    // 3Eh
    FileResult close(u16 handle);
    // 3Fh into host memory; a short count at end of file.
    FileResult read(u16 handle, u8* buffer, u16 count);
    // 40h from host memory; a count of 0 truncates the file at its position.
    FileResult write(u16 handle, const u8* buffer, u16 count);
    // 41h
    FileResult remove(const char* name);
    // 42h: origin 0 start (offset unsigned), 1 current and 2 end (signed).
    FileResult seek(u16 handle, u32 offset, u8 origin);
    // Closes every file, as DOS does when a process ends.
    void close_all();

private:
    struct Entry {
        int fd = -1;  // host descriptor of a file; -1 for a device or unused
        bool used = false;
        bool readable = false;
        bool writable = false;
    };
    bool host_path(const char* name, std::string& path) const;
    FileResult open_host(const char* name, int flags, unsigned mode, bool readable, bool writable);
    Entry* entry(u16 handle);

    std::string directory_;
    std::function<void(u8)> console_;
    Entry table_[handle_count];
};

}  // namespace machine
