// The user's text laid out as the crawl's line records: 19 characters, the
// colour of the next line, CR LF; the last record ends with the end byte
// instead. Words wrap at 19 columns (a longer word is split with a
// hyphen), blank lines stay, "# " starts a heading (centred, heading
// colour), "## " a second heading (centred, its own colour), "---" is a
// rule across the line. The text starts after 19 blank lines, as the
// built-in one does, so each pass begins on an empty plane.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/asset_formats.h"

namespace kit {

constexpr size_t crawl_columns = crawl_format::line_chars;
constexpr size_t crawl_lead_blanks = 19;
// The show renders a row of the text into the plane every 40 frames, the
// first (the lead-in's first blank row) on frame 5; a row comes into view
// at the plane's near edge about 12 frames after it is rendered.
constexpr size_t crawl_frames_per_row = 40;
constexpr size_t crawl_first_row_frame = 5;

// Palette entries of the crawl's colours, as the built-in text uses them.
constexpr uint8_t body_colour = 'A';
constexpr uint8_t second_heading_colour = 'C';
constexpr uint8_t heading_colour = 'E';
constexpr uint8_t rule_colour = 'G';

struct CrawlLine {
    std::string text;  // at most crawl_columns characters
    uint8_t colour;
};

// The lines of `ascii_lines` (codes 32 to 126) as the crawl shows them.
std::vector<CrawlLine> crawl_lines(const std::vector<std::string>& ascii_lines);

// The records of `lines`, lead-in included.
std::vector<uint8_t> crawl_records(const std::vector<CrawlLine>& lines);

// The frame on which the show renders the first row of line `line` (from
// 1) of `ascii_lines` into the plane in the crawl's first pass, just before
// the row comes into view; 0 for no line of the text.
unsigned frame_showing_line(const std::vector<std::string>& ascii_lines, size_t line);

}  // namespace kit
