// DOS file handles on host files. A DOS name is looked up in the machine's
// working directory: a drive prefix is dropped, '\' separates directories,
// and a name cannot leave the working directory (".." is "path not found").
// Names are used as written; the host's file system decides about case.
//
// Only regular files and directories below the working directory are what
// DOS sees. A symbolic link is never followed, neither as the file nor as a
// directory on the way to it, and a link, FIFO, socket or device under a
// DOS name is refused with "access denied" without being opened, so no
// DOS name reaches a file outside the directory and no call blocks. The
// read-only bits of files and directories are honoured for every host
// user, as DOS honours its read-only attribute.
//
// A file is read from the host in pieces of 8 KB, so that a
// program reading a few bytes a call (a module's pattern cells) costs one
// host call per piece, not per call; a seek, a write or a create through
// any handle first gives back what was read ahead.
//
// Handles 0 to 4 are the standard devices DOS opens for every process;
// writes to 1 and 2 go to the console. Files get handles 5 to 19, the
// twenty entries of a process's handle table.
#pragma once
#include <functional>
#include <string>
#include <vector>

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
    // 5Bh: as 3Ch, but "file exists" when anything has the name already.
    FileResult create_new(const char* name, u16 attributes);
    // 5Ah: creates a file under a fresh eight-character name in the
    // directory `path` (empty for the current one), written after the path
    // with a backslash between them when the path lacks one: 10 bytes at
    // most from the path's NUL on, inside the 13 that DOS asks to be free.
    FileResult create_unique(char* path, u16 attributes);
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
        // Bytes read from the host file ahead of the DOS position, which is
        // at ahead[ahead_next]; the host's own position is after them.
        std::vector<u8> ahead;
        u32 ahead_next = 0;
        u32 ahead_end = 0;
    };
    // Takes the host file's position back to the DOS position and drops
    // the bytes read ahead, before anything that moves or writes the file.
    static void settle(Entry& e);
    void settle_all();
    struct Place;
    int open_directory(const std::vector<std::string>& parts, size_t count, u16& error) const;
    FileResult locate(const char* name, Place& place) const;
    FileResult create_in(const Place& place, int flags, u16 attributes);
    FileResult open_in(const Place& place, int flags, unsigned mode, bool readable, bool writable);
    int free_slot() const;
    Entry* entry(u16 handle);

    std::string directory_;
    std::function<void(u8)> console_;
    Entry table_[handle_count];
    u32 next_unique_ = 0;
};

}  // namespace machine
