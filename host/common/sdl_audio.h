// SDL's audio functions, with the library loaded on their first use: a
// program that only renders to files never maps SDL and the fifty or so
// libraries it brings, about 3 ms of each start. A program linked with
// SDL (the window) gets the copy it already holds.
#pragma once
#include <SDL.h>

#include <string>

namespace host {

struct SdlAudio {
    decltype(&SDL_Init) init;
    decltype(&SDL_Quit) quit;
    decltype(&SDL_GetError) get_error;
    decltype(&SDL_OpenAudioDevice) open_audio_device;
    decltype(&SDL_CloseAudioDevice) close_audio_device;
    decltype(&SDL_PauseAudioDevice) pause_audio_device;
};

// The functions, or nullptr with `error` saying why the library or one of
// them could not be had.
const SdlAudio* sdl_audio(std::string& error);

}  // namespace host
