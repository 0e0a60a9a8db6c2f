// A preview of an intro written into its folder: preview.mp4, twenty
// seconds of picture and sound made by vumintro-record from the folder's
// assets, and preview.png, a contact sheet of frames taken across one
// pass of the crawl's text.
#pragma once
#include <string>

#include "host/kit/output_folder.h"

namespace kit {

// Writes both files into `out`, whose assets/ the intro's files are in;
// `program` is argv[0], beside which vumintro-record is looked for.
bool write_preview(const OutputFolder& out, const std::string& program, std::string& error);

}  // namespace kit
