// Output files named as a DOS emulator's user expects them: vumintro-0001.png,
// vumintro-0002.png, ... in one directory. A name is taken with O_EXCL, so
// an existing file is never overwritten, not even one made a moment ago by
// another program.
#pragma once
#include <string>

namespace host {

// Creates the first free `directory`/vumintro-NNNN.`extension` (0001 to
// 9999) and returns its open descriptor with `path` set, or -1 with `error`
// set when none can be made.
int create_numbered_file(const std::string& directory, const std::string& extension, std::string& path,
                         std::string& error);

}  // namespace host
