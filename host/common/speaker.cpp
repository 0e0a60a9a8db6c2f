#include "host/common/speaker.h"

#include <cstdio>

namespace host {

Speaker::Speaker(machine::SoundBlaster* card) : card_(card) {
    if (card_) card_->set_sink([this](const u8* b, size_t n) { feed(b, n); });
}

Speaker::~Speaker() {
    if (card_) card_->set_sink(nullptr);
    if (device_) SDL_CloseAudioDevice(device_);
}

void Speaker::callback(void* self, Uint8* out, int n) {
    Speaker& speaker = *static_cast<Speaker*>(self);
    speaker.ring_.pull(out, static_cast<size_t>(n), 0x80);
    apply_volume(out, static_cast<size_t>(n), speaker.volume_);
}

void Speaker::set_paused(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void Speaker::feed(const u8* bytes, size_t n) {
    if (!device_) {
        machine::PlaybackFormat f = card_->format();
        SDL_AudioSpec want{}, have{};
        want.channels = f.stereo ? 2 : 1;
        want.freq = static_cast<int>(f.bytes_per_second / want.channels);
        want.format = AUDIO_U8;
        want.samples = 256;
        want.callback = callback;
        want.userdata = this;
        // Allowing no changes makes SDL convert to the device's own rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            std::fprintf(stderr, "no sound: %s\n", SDL_GetError());
            card_->set_sink(nullptr);
            return;
        }
        // Two halves (40 ms) and one device buffer before the device starts
        // pulling: the card delivers a half at a time, so less would run dry.
        ring_.set_prefill(f.bytes_per_second / 25 + want.samples * want.channels);
        SDL_PauseAudioDevice(device_, 0);
    }
    ring_.push(bytes, n);
}

}  // namespace host
