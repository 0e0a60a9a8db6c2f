// An intro's files as one ZIP archive, made by the script and the ZIP
// library the studio page runs (build/host/zip, run by Node), so that the
// command line and the page give the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/intro.h"

namespace kit {

// The ZIP of `files`, made by `node` running zip_files.js in `zip_dir`;
// false with `error` when Node or the script is missing or fails.
bool zip_intro(const std::vector<IntroFile>& files, const std::string& zip_dir, std::vector<uint8_t>& zip,
               std::string& error);

}  // namespace kit
