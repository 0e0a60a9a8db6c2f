// Where the 320x200 picture goes in the window, and how it gets there:
// first enlarged by a whole number (every pixel a k x k block, crisp), then
// stretched smoothly by less than one more step to the aspect's box, so
// that every source row ends up the same height.
#pragma once

namespace host {

constexpr int picture_width = 320;
constexpr int picture_height = 200;

enum class Aspect { crt_4_3, square_pixels };

struct PictureRect {
    int x, y, width, height;
};

struct PictureLayout {
    int scale;        // the whole-number enlargement, 1 or more
    PictureRect box;  // the stretched picture, centred in the output
};

// The picture's shape at one whole-number scale: 320x240 for a CRT's 4:3,
// 320x200 for square pixels.
PictureRect picture_box_at(int scale, Aspect aspect);

// The layout in an output of `width` x `height` pixels. `fixed_scale` 0
// fills the largest box of the aspect's shape; a fixed scale N shows the
// box of scale N when it fits and fills otherwise.
PictureLayout layout_picture(int width, int height, Aspect aspect, int fixed_scale);

// The largest whole-number scale whose box fits `width` x `height` (at least 1).
int largest_scale(int width, int height, Aspect aspect);

}  // namespace host
