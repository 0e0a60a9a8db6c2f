#include "host/kit/web_page.h"

#include <algorithm>

namespace kit {

namespace {

// The empty place the page keeps for a kit's assets (host/web/index.html).
const std::string assets_open = "<script type=\"application/octet-stream\" id=\"vumintro-assets\">";
const std::string assets_close = "</script>";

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

bool web_files(const std::vector<IntroFile>& page, const std::vector<uint8_t>& asset_block,
               std::vector<IntroFile>& files, std::string& error) {
    files.clear();
    for (const IntroFile& file : page) {
        files.push_back({"web/" + file.path, file.bytes});
        if (file.path != "index.html") continue;
        std::string html;
        if (!page_with_assets(std::string(file.bytes.begin(), file.bytes.end()), asset_block, html, error))
            return false;
        files.back().bytes.assign(html.begin(), html.end());
    }
    return true;
}

}  // namespace kit
