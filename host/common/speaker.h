// The card model's sound through SDL audio. The device is opened for the
// card's own format once the card plays, and SDL converts it to the
// device's rate; the audio thread only drains the ring the card fills.
//
// Two margins keep the sound whole on a busy machine: the device buffer
// covers SDL's audio thread being late, the ring's prefill the program's
// thread. The prefill grows only when it has proved too small (after an
// underrun of the ring), so an idle machine keeps a short delay from card
// to loudspeaker.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>

#include "host/common/audio_ring.h"
#include "host/common/volume.h"
#include "machine/sound_blaster.h"

namespace host {

class Speaker {
public:
    // SDL's audio subsystem must be initialised.
    explicit Speaker(machine::SoundBlaster* card);
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // The card's sink: queues played bytes, opening the device on the first.
    void feed(const u8* bytes, size_t n);
    // The card has stopped for good: a dry ring is no longer an underrun.
    void finish() { ring_.close(); }
    unsigned underruns() const { return ring_.stats().underruns; }
    // One line on how the sound went: underruns of the ring, the margin as
    // it grew, the least the device left in the ring and the longest the
    // program's thread left the card unheard.
    std::string report() const;
    // Holds the device (silence, the ring kept) or lets it play again.
    void set_paused(bool paused);
    // The volume of what the device plays, 0..100 percent.
    void set_volume(int percent) { volume_ = percent; }
    int volume() const { return volume_; }

private:
    using Clock = std::chrono::steady_clock;

    static void callback(void* self, Uint8* out, int n);
    bool open_device();
    double milliseconds(size_t bytes) const;

    machine::SoundBlaster* card_;
    SDL_AudioDeviceID device_ = 0;
    bool device_failed_ = false;  // said once; the card's bytes are dropped
    machine::PlaybackFormat format_{};
    int device_frames_ = 0;
    AudioRing ring_{RingSizes{}};
    std::atomic<int> volume_{full_volume};
    // The program thread's.
    Clock::time_point last_feed_{};
    Clock::duration longest_wait_{};
};

}  // namespace host
