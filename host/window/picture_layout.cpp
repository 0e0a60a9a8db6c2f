#include "host/window/picture_layout.h"

#include <algorithm>

namespace host {

PictureRect picture_box_at(int scale, Aspect aspect) {
    const int height = aspect == Aspect::crt_4_3 ? 240 : picture_height;
    return {0, 0, picture_width * scale, height * scale};
}

int largest_scale(int width, int height, Aspect aspect) {
    const PictureRect one = picture_box_at(1, aspect);
    return std::max(1, std::min(width / one.width, height / one.height));
}

namespace {

PictureRect largest_box(int width, int height, Aspect aspect) {
    const PictureRect one = picture_box_at(1, aspect);
    if (static_cast<long>(width) * one.height <= static_cast<long>(height) * one.width)
        return {0, 0, width, static_cast<int>(static_cast<long>(width) * one.height / one.width)};
    return {0, 0, static_cast<int>(static_cast<long>(height) * one.width / one.height), height};
}

}  // namespace

PictureLayout layout_picture(int width, int height, Aspect aspect, int fixed_scale) {
    PictureRect box = picture_box_at(fixed_scale, aspect);
    if (fixed_scale < 1 || box.width > width || box.height > height) box = largest_box(width, height, aspect);
    // The whole-number step is the largest that the box does not shrink.
    const int scale = std::max(1, std::min(box.width / picture_width, box.height / picture_height));
    box.x = (width - box.width) / 2;
    box.y = (height - box.height) / 2;
    return {scale, box};
}

}  // namespace host
