/*
 * Finds the web page's folder from the running program's own place and checks or loads the files
 * that page_file_names lists.
 */
#include "host/kit/page_files.h"

#include <filesystem>
#include <system_error>

#include "host/common/file_bytes.h"
#include "host/kit/web_page.h"

namespace kit {

std::string program_folder(const std::string& program) {
    std::error_code ignored;
    // The link gives the real place whatever argv[0] says; an unreadable one leaves the path
    // empty, and a fallback name without a slash then gives "".
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (self.empty()) self = program;
    return self.parent_path().string();
}

std::string page_folder_beside(const std::string& program) {
    // Up one folder, then down: /a/build/host/tool gives /a/build/web.
    return (std::filesystem::path(program_folder(program)).parent_path() / "web").string();
}

bool page_is_built(const std::string& page_dir) {
    std::error_code ignored;
    for (const std::string& name : page_file_names())
        if (!std::filesystem::is_regular_file(std::filesystem::path(page_dir) / name, ignored)) return false;
    return true;
}

bool read_page(const std::string& page_dir, std::vector<IntroFile>& page, std::string& error) {
    page.clear();
    for (const std::string& name : page_file_names()) {
        // The entry goes in before its bytes are read, so after a failure `page` holds a partial
        // list.
        page.push_back({name, {}});
        if (!host::read_file_bytes((std::filesystem::path(page_dir) / name).string(), page.back().bytes, error))
            return false;
    }
    return true;
}

}  // namespace kit
