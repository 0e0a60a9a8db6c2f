// A preview of an intro written into its folder: preview.mp4, twenty
// seconds of picture and sound made by vumintro-record from the folder's
// assets, and preview.png, a contact sheet of frames at the 4:3 screen's
// shape taken while the crawl's text is on screen; and logo-tiles.png, the title's tiles as a
// logo became them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/output_folder.h"

namespace kit {

// Writes both files into `out`, whose assets/ the intro's files are in,
// and with `web` preview.png into its web/ too, for the page's link
// previews; `program` is argv[0], beside which vumintro-record is looked for.
bool write_preview(const OutputFolder& out, const std::string& program, bool web, std::string& error);

// Writes logo-tiles.png into `out`: the title's rows with the nine glyphs
// at their places in the title's colour of `palette` (768 six-bit bytes),
// each pixel five wide and six high, the 4:3 screen's shape.
bool write_logo_tiles(const OutputFolder& out, const std::vector<uint8_t>& glyphs, const std::vector<uint8_t>& palette,
                      std::string& error);

}  // namespace kit
