// An intro as a web page: the show's page (index.html, vumintro.js,
// vumintro.wasm) in the intro's web/ folder, its index.html carrying the
// intro's asset block in base64 where the page keeps an empty place for
// it. The page then shows that intro instead of the built-in one.
//
// Beside them, vumintro.html is the same page in one file, which plays
// from a disk without a server: index.html with vumintro.js inside its
// <script> element instead of `<script src="vumintro.js">`, and
// vumintro.wasm in base64 in the empty
// `<script type="application/octet-stream" id="vumintro-wasm">` at the
// page's end, which then carries `data-length="N"`, N being the length of
// that base64 text (the page shows its progress with it while it loads).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/intro.h"

namespace kit {

// The one-file page's name, beside the page's three files.
inline constexpr const char* one_file_name = "vumintro.html";

// The names of the show's page files, as the build makes them in its web
// folder; every front end hands the kit these.
const std::vector<std::string>& page_file_names();

// `bytes` in base64 (the standard alphabet, padded with '=').
std::string base64(const std::vector<uint8_t>& bytes);

// `index_html` with `asset_block` in the assets' place; false with `error`
// when the page has no such place.
bool page_with_assets(const std::string& index_html, const std::vector<uint8_t>& asset_block,
                      std::string& page, std::string& error);

// The one-file page of `index_html`, its script `script` (vumintro.js) and
// its program `program` (vumintro.wasm), with `asset_block` (empty: the
// built-in assets); false with `error` when the page lacks one of its places
// or when the script could end the page's <script> element early.
bool one_file_page(const std::string& index_html, const std::vector<uint8_t>& script,
                   const std::vector<uint8_t>& program, const std::vector<uint8_t>& asset_block, std::string& page,
                   std::string& error);

// What a page says of its intro to a browser's tab and to link previews.
struct PageHead {
    std::string title{};        // the <title> and og:title; empty: the page's own title
    std::string description{};  // the description and og:description; empty: none
    std::string image{};        // og:image, a file beside the page; empty: none (the page's
                                // own stays only when title and description are empty too)
};

// `html` with `head`'s title in its <title> and `head`'s meta elements
// after it, each text escaped for HTML; `html` as it is when the page has
// no <title>.
std::string page_with_head(const std::string& html, const PageHead& head);

// The files of web/: `page` (index.html, vumintro.js and vumintro.wasm)
// with `asset_block` and `head` in its index.html, and vumintro.html, its
// one-file page with the same; none when `page` is empty. False with
// `error` when a file is missing or one_file_page refuses the page.
bool web_files(const std::vector<IntroFile>& page, const std::vector<uint8_t>& asset_block,
               std::vector<IntroFile>& files, std::string& error, const PageHead& head = {});

}  // namespace kit
