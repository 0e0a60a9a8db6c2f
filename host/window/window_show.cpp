#include "host/window/window_show.h"

#include <algorithm>
#include <cstdio>

#include "host/common/frame_image.h"
#include "host/common/stop_signals.h"
#include "pc/ports.h"

namespace host {
namespace {

// A keyboard holds this many scan codes while the controller's data port
// is full; more are lost, as on a PC.
constexpr size_t keyboard_buffer = 16;

}  // namespace

WindowShow::WindowShow(Window& window, Show& show, Speaker& speaker, std::string directory)
    : window_(window), show_(show), speaker_(speaker), directory_(std::move(directory)) {
    if (machine::SoundBlaster* card = show_.card()) {
        card->set_sink([this, card](const uint8_t* bytes, size_t n) {
            speaker_.feed(bytes, n);
            std::string error;
            if (video_.recording() && !video_.add_sound(bytes, n, card->format(), error)) video_failed(error);
        });
    }
}

void WindowShow::on_frame(unsigned frame) {
    machine::Machine& m = show_.machine();
    frame_ = frame;
    argb_of(m, pixels_.data());
    window_.show(pixels_.data());
    std::string error;
    if (video_.recording() && !video_.add_frame(m, error)) video_failed(error);
    take(window_.poll());
    // Paused, the program waits here: no frames, no clock, no sound.
    while (paused_ && !closing_) {
        SDL_WaitEventTimeout(nullptr, 20);
        window_.show(pixels_.data());
        take(window_.poll());
    }
    if (paused_) set_paused(false);
    if (closing_) m.key(keyboard_controller::esc_make_code);
    else deliver_next_key();
    if (show_.card()) show_.card()->catch_up();
}

void WindowShow::take(const WindowInput& input) {
    for (uint8_t byte : input.pc_codes)
        if (pending_keys_.size() < keyboard_buffer) pending_keys_.push_back(byte);
    for (WindowKey key : input.show_keys) act(key);
    const bool esc = std::find(input.pc_codes.begin(), input.pc_codes.end(), keyboard_controller::esc_make_code) != input.pc_codes.end();
    if (input.close || StopSignals::requested() || window_.loss() != WindowLoss::none || (paused_ && esc))
        closing_ = true;
}

// The program reads the data port once a frame with the keyboard's
// interrupt masked: on a PC the controller keeps a code until that read
// and the keyboard holds back the next, so a tap shorter than a frame
// still shows its make code. One code per read does the same here.
void WindowShow::deliver_next_key() {
    if (pending_keys_.empty()) return;
    show_.machine().key(pending_keys_.front());
    pending_keys_.pop_front();
}

void WindowShow::act(WindowKey key) {
    switch (key) {
    case WindowKey::pause: set_paused(!paused_); break;
    case WindowKey::screenshot: screenshot(); break;
    case WindowKey::video: toggle_video(); break;
    case WindowKey::volume_down:
    case WindowKey::volume_up:
        speaker_.set_volume(volume_stepped(speaker_.volume(), key == WindowKey::volume_up ? 1 : -1));
        std::fprintf(stderr, "vumintro: volume %d %%\n", speaker_.volume());
        break;
    default: break;
    }
}

void WindowShow::set_paused(bool paused) {
    paused_ = paused;
    machine::Machine& m = show_.machine();
    if (paused) m.hold_clock();
    else m.release_clock();
    speaker_.set_paused(paused);
    if (paused) std::fprintf(stderr, "vumintro: paused at frame %u (Pause goes on)\n", frame_);
    else std::fprintf(stderr, "vumintro: going on from frame %u\n", frame_);
}

void WindowShow::screenshot() {
    std::string error;
    const std::string path = save_screenshot(directory_, show_.machine(), error);
    if (path.empty()) std::fprintf(stderr, "vumintro: no screenshot: %s\n", error.c_str());
    else std::fprintf(stderr, "vumintro: frame %u saved as %s\n", frame_, path.c_str());
}

void WindowShow::toggle_video() {
    std::string error;
    if (!video_.recording()) {
        if (video_.start(directory_, error))
            std::fprintf(stderr, "vumintro: recording a video from frame %u (the same key stops)\n", frame_ + 1);
        else std::fprintf(stderr, "vumintro: no video: %s\n", error.c_str());
        return;
    }
    const std::string path = video_.stop(error);
    if (path.empty()) std::fprintf(stderr, "vumintro: the video failed: %s\n", error.c_str());
    else std::fprintf(stderr, "vumintro: video of frames up to %u saved as %s\n", frame_, path.c_str());
}

void WindowShow::video_failed(const std::string& error) {
    video_.abort();
    std::fprintf(stderr, "vumintro: the video failed and was removed: %s\n", error.c_str());
}

void WindowShow::finish() {
    if (video_.recording()) toggle_video();
}

}  // namespace host
