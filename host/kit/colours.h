// The intro's colours: a palette asset (768 six-bit bytes in DAC order)
// made from a named theme or from a small text of colours per role.
//
// A colours text has one role a line, its colours as #RRGGBB after it;
// '#' starts a comment where it begins a line or stands alone. Roles left
// out keep the program's own colours.
//   background  #RRGGBB                 entry 0: behind everything
//   ramp        #RRGGBB [#RRGGBB ...]    entries 1 to 63, the stars' greys
//                                        and the banner's ramp, from the
//                                        nearest star (1) to the farthest
//                                        (63); one colour fades to the
//                                        background
//   text        #RRGGBB [#RRGGBB]        the crawl's body text and its
//                                        shading (65, 64)
//   title       #RRGGBB [#RRGGBB]        the title and the crawl's '# '
//                                        headings (69, 68)
//   subheading  #RRGGBB [#RRGGBB]        '## ' headings (67, 66)
//   rule        #RRGGBB [#RRGGBB]        '---' rules (71, 70)
// A shading left out is its colour at a third of the way from the
// background.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The palette entry the program draws the title (and the crawl's '# '
// headings) with.
constexpr uint8_t title_entry = 69;

// The themes' names, in the order the help lists them.
std::vector<std::string> theme_names();
// The colours text of the theme `name`, or "" when there is none.
std::string theme_colours(const std::string& name);

// The palette that colours `text` gives over the program's own; false
// with `error` ("line 3: ...") at the first line it cannot read.
bool palette_from_colours(const std::string& text, std::vector<uint8_t>& palette, std::string& error);

// The program's own palette as the DAC shows it (six bits a component).
std::vector<uint8_t> builtin_palette();

}  // namespace kit
