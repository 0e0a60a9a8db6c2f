#include "host/common/speaker.h"

#include <cstdio>

#include "host/common/library_noise.h"
#include "host/common/sdl_audio.h"

namespace host {
namespace {

// The device buffer in frames: 23 ms at the card's 22727 Hz. SDL's audio
// thread must come back within about one buffer, or the audio server's
// stream runs dry: on a machine with more threads than cores, 256 frames
// (11 ms) ran dry about twice a minute, 512 not once in ten minutes.
constexpr int device_frames = 512;
// The ring's prefill: the margin for the program's thread being late.
// A frame of the show is 14 ms, so the card's bytes come at least that
// often; the start covers about two frames late, each underrun adds a
// step.
constexpr double ring_start_ms = 40;
constexpr double ring_step_ms = 20;
constexpr double ring_limit_ms = 100;
// Room beyond the limit and a device buffer for a late burst; past it the
// oldest bytes give way, so the delay stays bounded even if the device
// stalls.
constexpr double ring_room_ms = 200;

size_t bytes_for(double ms, uint32_t bytes_per_second) { return size_t(ms * bytes_per_second / 1000); }

// SDL's audio functions once a device is open: the library is loaded then.
const SdlAudio& loaded_audio() {
    std::string unused;
    return *sdl_audio(unused);
}

}  // namespace

Speaker::Speaker(machine::SoundBlaster* card) : card_(card) {
    if (card_) card_->set_sink([this](const u8* b, size_t n) { feed(b, n); });
}

Speaker::~Speaker() {
    if (card_) card_->set_sink(nullptr);
    if (device_) loaded_audio().close_audio_device(device_);
}

void Speaker::callback(void* self, Uint8* out, int n) {
    Speaker& s = *static_cast<Speaker*>(self);
    s.ring_.pull(out, static_cast<size_t>(n), 0x80);
    apply_volume(out, static_cast<size_t>(n), s.volume_);
}

void Speaker::set_paused(bool paused) {
    if (!device_) return;
    loaded_audio().pause_audio_device(device_, paused ? 1 : 0);
    last_feed_ = {};  // a pause is no wait for the card
}

bool Speaker::open_device() {
    SDL_AudioSpec want{}, have{};
    want.channels = format_.stereo ? 2 : 1;
    want.freq = static_cast<int>(format_.bytes_per_second / want.channels);
    want.format = AUDIO_U8;
    want.samples = device_frames;
    want.callback = callback;
    want.userdata = this;
    // Allowing no changes makes SDL convert to the device's own rate.
    std::string error;
    if (const SdlAudio* sdl = sdl_audio(error)) {
        const LibraryNoiseMuted quiet;
        device_ = sdl->open_audio_device(nullptr, 0, &want, &have, 0);
        if (!device_) error = sdl->get_error();
    }
    if (!device_) {
        // The show goes on silently, as on a PC whose card has no
        // loudspeaker. The sink stays: it may be the caller's, running now.
        std::fprintf(stderr, "no sound: %s\n", error.c_str());
        device_failed_ = true;
        return false;
    }
    device_frames_ = have.samples;
    loaded_audio().pause_audio_device(device_, 0);
    return true;
}

void Speaker::feed(const u8* bytes, size_t n) {
    if (device_failed_) return;
    if (!device_) {
        format_ = card_->format();
        const uint32_t rate = format_.bytes_per_second;
        ring_.set_sizes({bytes_for(ring_start_ms, rate), bytes_for(ring_step_ms, rate), bytes_for(ring_limit_ms, rate),
                         bytes_for(ring_limit_ms + ring_room_ms, rate) + size_t(device_frames) * 2});
        if (!open_device()) return;
    }
    const Clock::time_point now = Clock::now();
    if (last_feed_ != Clock::time_point{}) longest_wait_ = std::max(longest_wait_, now - last_feed_);
    last_feed_ = now;
    ring_.push(bytes, n);
}

double Speaker::milliseconds(size_t bytes) const {
    return format_.bytes_per_second ? bytes * 1000.0 / format_.bytes_per_second : 0;
}

std::string Speaker::report() const {
    if (!device_) return "sound: no device was opened";
    const RingStats stats = ring_.stats();
    char line[320];
    std::snprintf(line, sizeof line,
                  "sound: %u underruns of the ring; ring prefill %.0f ms (%.0f at the "
                  "start), device buffer %.1f ms; lowest left in the ring %.1f ms; longest wait for the card %.1f ms",
                  stats.underruns, milliseconds(stats.prefill), ring_start_ms,
                  milliseconds(size_t(device_frames_) * (format_.stereo ? 2 : 1)),
                  milliseconds(stats.lowest_left), std::chrono::duration<double, std::milli>(longest_wait_).count());
    return line;
}

}  // namespace host
