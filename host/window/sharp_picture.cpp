#include "host/window/sharp_picture.h"

namespace host {

SharpPicture::~SharpPicture() {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (source_) SDL_DestroyTexture(source_);
}

bool SharpPicture::make_textures(int scale, std::string& error) {
    if (!source_) {
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    picture_width, picture_height);
        if (source_) SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    }
    if (source_ && enlarged_scale_ != scale) {
        if (enlarged_) SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      picture_width * scale, picture_height * scale);
        if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        enlarged_scale_ = enlarged_ ? scale : 0;
    }
    if (source_ && enlarged_) return true;
    error = SDL_GetError();
    return false;
}

bool SharpPicture::draw(const uint32_t* pixels, const PictureLayout& layout, std::string& error) {
    if (!make_textures(layout.scale, error)) return false;
    SDL_UpdateTexture(source_, nullptr, pixels, picture_width * 4);
    SDL_SetRenderTarget(renderer_, enlarged_);
    SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect box{layout.box.x, layout.box.y, layout.box.width, layout.box.height};
    SDL_RenderCopy(renderer_, enlarged_, nullptr, &box);
    return true;
}

}  // namespace host
