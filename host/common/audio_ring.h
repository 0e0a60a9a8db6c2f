// The bytes the card model has played, on their way to the loudspeaker.
// The program's thread pushes; SDL's audio thread pulls. The audio thread
// never runs program code: it only drains this ring.
//
// How much the ring holds beyond the device's pull when the device starts
// taking from it (the prefill) is the margin for the program's thread
// being late. It starts small, for a short delay from card to loudspeaker,
// and grows by a step after each underrun, up to a limit: a busy machine
// gets the margin it has shown it needs, an idle one keeps the short delay.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

struct RingSizes {
    size_t prefill = 0;      // bytes buffered on top of the first pull, and again after an underrun
    size_t grow_step = 0;    // added to the prefill by each underrun
    size_t max_prefill = 0;  // the prefill grows no further
    size_t capacity = 1;     // the most the ring holds: when full, the oldest bytes give way
};

struct RingStats {
    unsigned underruns = 0;
    size_t prefill = 0;     // as it stands now
    size_t lowest_left = 0; // the least left in the ring after a pull, once playing (0 after an underrun)
};

class AudioRing {
public:
    explicit AudioRing(const RingSizes& sizes) { set_sizes(sizes); }

    // Appends bytes; when the ring is full the oldest bytes give way, so
    // the delay stays bounded if the device stalls.
    void push(const uint8_t* bytes, size_t n);
    // Fills `out` with the next n bytes. Until the prefill and n bytes are
    // buffered it fills with `silence`; then bytes that came in beyond
    // them are dropped (the delay is the prefill, however slowly the
    // device started). A dry run after that counts as one underrun, grows
    // the prefill and waits for it again rather than stutter.
    void pull(uint8_t* out, size_t n, uint8_t silence);
    // Sets the sizes and empties the ring.
    void set_sizes(const RingSizes& sizes);
    // The source has ended: from now on a dry ring is silence, not an underrun.
    void close();
    RingStats stats() const;

private:
    void drop_oldest(size_t n);

    mutable std::mutex mutex_;
    RingSizes sizes_;
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;  // next byte to pull
    size_t size_ = 0;
    bool started_ = false;  // playing since the last prefill
    bool played_ = false;   // at all
    bool closed_ = false;
    RingStats stats_;
};

}  // namespace host
