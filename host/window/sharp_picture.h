// Draws the 320x200 picture with an SDL renderer as picture_layout.h
// describes: nearest-neighbour to a whole-number scale in a texture of its
// own, then linear filtering from there to the box.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/window/picture_layout.h"

namespace host {

class SharpPicture {
public:
    // `renderer` must support render targets and outlive this picture.
    explicit SharpPicture(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SharpPicture();
    SharpPicture(const SharpPicture&) = delete;
    SharpPicture& operator=(const SharpPicture&) = delete;

    // Draws 320x200 ARGB pixels into the renderer's output as `layout`
    // says, the rest black; false (with `error`) when SDL cannot.
    bool draw(const uint32_t* pixels, const PictureLayout& layout, std::string& error);

private:
    bool make_textures(int scale, std::string& error);

    SDL_Renderer* renderer_;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* enlarged_ = nullptr;
    int enlarged_scale_ = 0;
};

}  // namespace host
