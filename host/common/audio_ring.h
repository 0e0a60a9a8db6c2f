// The bytes the card model has played, on their way to the loudspeaker.
// The program's thread pushes; SDL's audio thread pulls. The audio thread
// never runs program code: it only drains this ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class AudioRing {
public:
    explicit AudioRing(size_t capacity) : buffer_(capacity) {}

    // Appends bytes; when the ring is full the oldest bytes give way, so
    // latency stays bounded if the device stalls.
    void push(const uint8_t* bytes, size_t n);
    // Fills `out` with the next n bytes. Until `prefill` bytes have been
    // buffered, and whenever the ring runs dry, it fills with `silence`;
    // a dry run after playback has started counts as one underrun.
    void pull(uint8_t* out, size_t n, uint8_t silence);
    void set_prefill(size_t bytes);
    // The source has ended: from now on a dry ring is silence, not an underrun.
    void close();
    unsigned underruns() const;

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;  // next byte to pull
    size_t size_ = 0;
    size_t prefill_ = 0;
    bool started_ = false;
    bool closed_ = false;
    unsigned underruns_ = 0;
};

}  // namespace host
