// An intro as a web page: the build's page (index.html, vumintro.js,
// vumintro.wasm) copied into the intro's web/ folder, its index.html
// carrying the intro's asset block in base64 where the page keeps an empty
// place for it. The page then shows that intro instead of the built-in one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/output_folder.h"

namespace kit {

// `bytes` in base64 (the standard alphabet, padded with '=').
std::string base64(const std::vector<uint8_t>& bytes);

// The build's page folder: web/ beside the folder this program is in
// (build/host/vumintro-kit and build/web); `program` is argv[0], used when
// /proc cannot name this program.
std::string page_folder_beside(const std::string& program);

// True when `page_dir` holds the page's three files.
bool page_is_built(const std::string& page_dir);

// `index_html` with `asset_block` in the assets' place; false with `error`
// when the page has no such place.
bool page_with_assets(const std::string& index_html, const std::vector<uint8_t>& asset_block,
                      std::string& page, std::string& error);

// Writes web/ into `out`: the page of `page_dir` with `asset_block`.
bool write_web_page(const OutputFolder& out, const std::string& page_dir, const std::vector<uint8_t>& asset_block,
                    std::string& error);

}  // namespace kit
