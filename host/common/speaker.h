// The card model's sound through SDL audio. The device is opened for the
// card's own format once the card plays, and SDL converts it to the
// device's rate; the audio thread only drains the ring the card fills.
#pragma once
#include <SDL.h>

#include <atomic>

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
    unsigned underruns() const { return ring_.underruns(); }
    // Holds the device (silence, the ring kept) or lets it play again.
    void set_paused(bool paused);
    // The volume of what the device plays, 0..100 percent.
    void set_volume(int percent) { volume_ = percent; }
    int volume() const { return volume_; }

private:
    static void callback(void* self, Uint8* out, int n);

    machine::SoundBlaster* card_;
    SDL_AudioDeviceID device_ = 0;
    AudioRing ring_{1 << 16};
    std::atomic<int> volume_{full_volume};
};

}  // namespace host
