#include "host/common/audio_ring.h"

#include <algorithm>

namespace host {

void AudioRing::push(const uint8_t* bytes, size_t n) {
    std::lock_guard lock(mutex_);
    const size_t capacity = buffer_.size();
    for (size_t i = 0; i < n; ++i) {
        if (size_ == capacity) {
            head_ = (head_ + 1) % capacity;
            --size_;
        }
        buffer_[(head_ + size_) % capacity] = bytes[i];
        ++size_;
    }
}

void AudioRing::pull(uint8_t* out, size_t n, uint8_t silence) {
    std::lock_guard lock(mutex_);
    if (!started_ && size_ < prefill_) {
        std::fill(out, out + n, silence);
        return;
    }
    started_ = true;
    const size_t available = std::min(n, size_);
    for (size_t i = 0; i < available; ++i) out[i] = buffer_[(head_ + i) % buffer_.size()];
    head_ = (head_ + available) % buffer_.size();
    size_ -= available;
    if (available < n) {
        std::fill(out + available, out + n, silence);
        if (closed_) return;
        ++underruns_;
        started_ = false;  // wait for the prefill again rather than stutter
    }
}

void AudioRing::set_prefill(size_t bytes) {
    std::lock_guard lock(mutex_);
    prefill_ = bytes;
}

void AudioRing::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

unsigned AudioRing::underruns() const {
    std::lock_guard lock(mutex_);
    return underruns_;
}

}  // namespace host
