// The frame loop's wait for the retrace, put to use: while it waits, the
// coming frame's star moves and sparkle masks are worked out, a piece
// between two reads of input status 1. Foreground only.
#pragma once

// Returns at the start of the next vertical retrace, never inside one, as
// wait_vertical_retrace does; until then it moves the coming frame's stars
// ahead, then makes its sparkle masks, in their random generator's order.
// A piece is two stars or one letter row, shorter than the retrace pulse,
// so a read still falls inside every pulse that no interrupt hides.
// What is not done by the retrace is done by draw_stars and
// draw_title_and_banner, so the picture is the same either way.
void wait_vertical_retrace_working_ahead();
