// An intro as a web page: the show's page (index.html, vumintro.js,
// vumintro.wasm) in the intro's web/ folder, its index.html carrying the
// intro's asset block in base64 where the page keeps an empty place for
// it. The page then shows that intro instead of the built-in one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/intro.h"

namespace kit {

// `bytes` in base64 (the standard alphabet, padded with '=').
std::string base64(const std::vector<uint8_t>& bytes);

// `index_html` with `asset_block` in the assets' place; false with `error`
// when the page has no such place.
bool page_with_assets(const std::string& index_html, const std::vector<uint8_t>& asset_block,
                      std::string& page, std::string& error);

// The files of web/: `page` (with "index.html" among them) with
// `asset_block` in its index.html, or none when `page` is empty; false
// with `error` when index.html has no place for the assets.
bool web_files(const std::vector<IntroFile>& page, const std::vector<uint8_t>& asset_block,
               std::vector<IntroFile>& files, std::string& error);

}  // namespace kit
