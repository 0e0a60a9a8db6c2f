#include "host/kit/web_page.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/common/file_bytes.h"

namespace kit {

namespace {

// The empty place the page keeps for a kit's assets (host/web/index.html).
const std::string assets_open = "<script type=\"application/octet-stream\" id=\"vumintro-assets\">";
const std::string assets_close = "</script>";
const char* const page_files[] = {"index.html", "vumintro.js", "vumintro.wasm"};

}  // namespace

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make four six-bit digits; a short last group is padded.
        size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (size_t d = 0; d < 4; ++d) text += d <= n ? alphabet[(group >> (18 - 6 * d)) & 63] : '=';
    }
    return text;
}

std::string page_folder_beside(const std::string& program) {
    std::error_code ignored;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (self.empty()) self = program;
    return (self.parent_path().parent_path() / "web").string();
}

bool page_is_built(const std::string& page_dir) {
    std::error_code ignored;
    for (const char* name : page_files)
        if (!std::filesystem::is_regular_file(std::filesystem::path(page_dir) / name, ignored)) return false;
    return true;
}

bool page_with_assets(const std::string& index_html, const std::vector<uint8_t>& asset_block, std::string& page,
                      std::string& error) {
    const std::string empty_place = assets_open + assets_close;
    size_t at = index_html.find(empty_place);
    if (at == std::string::npos) {
        error = "the web page has no place for an intro's assets";
        return false;
    }
    page = index_html;
    page.replace(at, empty_place.size(), assets_open + base64(asset_block) + assets_close);
    return true;
}

bool write_web_page(const OutputFolder& out, const std::string& page_dir, const std::vector<uint8_t>& asset_block,
                    std::string& error) {
    std::vector<uint8_t> files[3];
    for (size_t i = 0; i < 3; ++i)
        if (!host::read_file_bytes((std::filesystem::path(page_dir) / page_files[i]).string(), files[i], error))
            return false;
    std::string page;
    if (!page_with_assets(std::string(files[0].begin(), files[0].end()), asset_block, page, error)) return false;
    files[0].assign(page.begin(), page.end());

    OutputFolder web;
    if (!web.open_subfolder(out, "web", error)) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!web.write(page_files[i], files[i], error)) return false;
    return true;
}

}  // namespace kit
