#include "screen/work_ahead.h"

#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"

void wait_vertical_retrace_working_ahead() {
    while (in_vertical_retrace()) {
    }
    if (move_stars_until_retrace() || make_sparkles_until_retrace()) return;
    while (!in_vertical_retrace()) {
    }
}
