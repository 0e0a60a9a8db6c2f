#include "host/common/sdl_audio.h"

#include <dlfcn.h>

namespace host {
namespace {

// SDL 2's library name on Linux, the same for every SDL 2 release.
constexpr char library_name[] = "libSDL2-2.0.so.0";

template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) error = std::string(library_name) + " has no " + name;
    return function != nullptr;
}

struct Loaded {
    SdlAudio functions{};
    std::string error;
    bool ok = false;

    Loaded() {
        void* library = dlopen(library_name, RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr) {
            error = dlerror();
            return;
        }
        SdlAudio& f = functions;
        ok = find(library, "SDL_Init", f.init, error) && find(library, "SDL_Quit", f.quit, error) &&
             find(library, "SDL_GetError", f.get_error, error) &&
             find(library, "SDL_OpenAudioDevice", f.open_audio_device, error) &&
             find(library, "SDL_CloseAudioDevice", f.close_audio_device, error) &&
             find(library, "SDL_PauseAudioDevice", f.pause_audio_device, error);
    }
};

}  // namespace

const SdlAudio* sdl_audio(std::string& error) {
    static const Loaded loaded;
    if (!loaded.ok) error = loaded.error;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace host
