#include "host/kit/web_page.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

// The empty place the page keeps for a kit's assets (host/web/index.html).
const std::string assets_open = "<script type=\"application/octet-stream\" id=\"vumintro-assets\">";
const std::string assets_close = "</script>";
const std::string script_beside = "<script src=\"vumintro.js\"></script>";
const std::string program_open = "<script type=\"application/octet-stream\" id=\"vumintro-wasm\"";

bool replace_once(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// Inside a <script> element the HTML parser looks for these in any case:
// the first ends the element, the second changes how the rest is read.
bool ends_a_script_early(const std::string& script) {
    std::string lower(script);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string meta(const char* key, const char* name, const std::string& content) {
    return std::string("\n<meta ") + key + "=\"" + name + "\" content=\"" + escaped(content) + "\">";
}

}  // namespace

const std::vector<std::string>& page_file_names() {
    static const std::vector<std::string> names = {"index.html", "vumintro.js", "vumintro.wasm"};
    return names;
}

std::string page_with_head(const std::string& html, const PageHead& head) {
    const std::string open = "<title>", close = "</title>";
    if (html.find(close, html.find(open)) == std::string::npos) return html;
    std::string page = html;
    // A meta element the page has already (the show's page describes the
    // built-in intro) takes the new content; the others follow the title.
    std::string added;
    const auto set = [&](const char* key, const char* name, const std::string& content) {
        if (content.empty()) return;
        const std::string element = meta(key, name, content);  // a line of its own
        size_t at = page.find(element.substr(1, element.find(" content=") - 1));
        size_t end = at == std::string::npos ? at : page.find('>', at);
        if (end == std::string::npos) added += element;
        else page.replace(at, end + 1 - at, element.substr(1));
    };
    set("property", "og:title", head.title);
    set("name", "description", head.description);
    set("property", "og:description", head.description);
    set("property", "og:image", head.image);
    // An intro of its own without a preview does not show the built-in one.
    const std::string own_image = "\n<meta property=\"og:image\"";
    size_t image = page.find(own_image);
    if (head.image.empty() && !(head.title.empty() && head.description.empty()) && image != std::string::npos)
        page.erase(image, page.find('>', image) + 1 - image);
    const size_t from = page.find(open), to = page.find(close, from);
    std::string title = head.title.empty() ? page.substr(from + open.size(), to - from - open.size()) : escaped(head.title);
    return page.substr(0, from) + open + title + close + added + page.substr(to + close.size());
}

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

bool one_file_page(const std::string& index_html, const std::vector<uint8_t>& script,
                   const std::vector<uint8_t>& program, const std::vector<uint8_t>& asset_block, std::string& page,
                   std::string& error) {
    const std::string script_text = text_of(script);
    if (ends_a_script_early(script_text)) {
        error = "vumintro.js holds </script or <!--, which would end the page's script early";
        return false;
    }
    if (!page_with_assets(index_html, asset_block, page, error)) return false;
    const std::string program_text = base64(program);
    const std::string program_place = program_open + ">" + assets_close;
    const std::string program_filled =
        program_open + " data-length=\"" + std::to_string(program_text.size()) + "\">" + program_text + assets_close;
    if (!replace_once(page, script_beside, "<script>" + script_text + "</script>") ||
        !replace_once(page, program_place, program_filled)) {
        error = "the web page has no place for its script or its program";
        return false;
    }
    return true;
}

bool web_files(const std::vector<IntroFile>& page, const std::vector<uint8_t>& asset_block,
               std::vector<IntroFile>& files, std::string& error, const PageHead& head) {
    files.clear();
    if (page.empty()) return true;
    const std::vector<uint8_t>* parts[3] = {};
    const char* const names[3] = {"index.html", "vumintro.js", "vumintro.wasm"};
    for (const IntroFile& file : page) {
        files.push_back({"web/" + file.path, file.bytes});
        for (size_t i = 0; i < 3; ++i)
            if (file.path == names[i]) parts[i] = &file.bytes;
    }
    for (size_t i = 0; i < 3; ++i)
        if (!parts[i]) {
            error = std::string("the web page has no ") + names[i];
            return false;
        }
    const std::string index = page_with_head(text_of(*parts[0]), head);
    std::string html, one_file;
    if (!page_with_assets(index, asset_block, html, error) ||
        !one_file_page(index, *parts[1], *parts[2], asset_block, one_file, error))
        return false;
    for (IntroFile& file : files)
        if (file.path == "web/index.html") file.bytes.assign(html.begin(), html.end());
    files.push_back({std::string("web/") + one_file_name, std::vector<uint8_t>(one_file.begin(), one_file.end())});
    return true;
}

}  // namespace kit
