// The show's web page as the build made it beside the kit (build/web
// beside build/host), read for an intro's web/ folder.
#pragma once
#include <string>
#include <vector>

#include "host/kit/intro.h"

namespace kit {

// The folder this program is in; `program` is argv[0], used when /proc
// cannot name this program.
std::string program_folder(const std::string& program);

// The build's page folder: web/ beside the folder this program is in.
std::string page_folder_beside(const std::string& program);

// True when `page_dir` holds the page's files.
bool page_is_built(const std::string& page_dir);

// The page's files from `page_dir`; false with `error` when one
// cannot be read.
bool read_page(const std::string& page_dir, std::vector<IntroFile>& page, std::string& error);

}  // namespace kit
