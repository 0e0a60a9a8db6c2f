#include "host/common/audio_ring.h"

#include <algorithm>


namespace host {

void AudioRing::drop_oldest(size_t n) {
    head_ = (head_ + n) % buffer_.size();
    size_ -= n;
}

void AudioRing::push(const uint8_t* bytes, size_t n) {
    std::lock_guard lock(mutex_);
    const size_t capacity = buffer_.size();
    for (size_t i = 0; i < n; ++i) {
        if (size_ == capacity) drop_oldest(1);
        buffer_[(head_ + size_) % capacity] = bytes[i];
        ++size_;
    }
}

void AudioRing::pull(uint8_t* out, size_t n, uint8_t silence) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        const size_t wanted = stats_.prefill + n;
        if (size_ < wanted) {
            std::fill(out, out + n, silence);
            return;
        }
        drop_oldest(size_ - wanted);
        started_ = true;
    }
    const size_t available = std::min(n, size_);
    for (size_t i = 0; i < available; ++i) out[i] = buffer_[(head_ + i) % buffer_.size()];
    drop_oldest(available);
    if (!played_ || size_ < stats_.lowest_left) stats_.lowest_left = size_;
    played_ = true;
    if (available == n) return;
    std::fill(out + available, out + n, silence);
    if (closed_) return;
    ++stats_.underruns;
    stats_.prefill = std::min(stats_.prefill + sizes_.grow_step, sizes_.max_prefill);
    started_ = false;
}

void AudioRing::set_sizes(const RingSizes& sizes) {
    std::lock_guard lock(mutex_);
    sizes_ = sizes;
    buffer_.assign(std::max<size_t>(sizes.capacity, 1), 0);
    head_ = size_ = 0;
    started_ = played_ = false;
    stats_ = {0, sizes.prefill, 0};
}

void AudioRing::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

RingStats AudioRing::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

}  // namespace host
