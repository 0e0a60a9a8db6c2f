// The show as the window runs it: once a frame, the picture goes to the
// window and the user's keys to the PC, or to the window's own work
// (screenshot, video, pause, volume). Closing the window, a signal and a
// lost display all become Esc, so the program always ends through its
// teardown.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/common/show.h"
#include "host/common/speaker.h"
#include "host/window/captures.h"
#include "host/window/window.h"

namespace host {

class WindowShow {
public:
    // Captures go to `directory`. Takes over the card's sink from `speaker`,
    // which it feeds.
    WindowShow(Window& window, Show& show, Speaker& speaker, std::string directory);

    // The keyboard controller's read hook: runs before the frame loop's
    // read of frame `frame`'s keys.
    void on_frame(unsigned frame);
    // The show has ended: a video being recorded is finished.
    void finish();

private:
    void take(const WindowInput& input);
    void deliver_next_key();
    void act(WindowKey key);
    void set_paused(bool paused);
    void toggle_video();
    void video_failed(const std::string& error);
    void screenshot();

    Window& window_;
    Show& show_;
    Speaker& speaker_;
    std::string directory_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(320 * 200);
    std::deque<uint8_t> pending_keys_;  // scan codes not yet in the data port
    VideoCapture video_;
    unsigned frame_ = 0;
    bool paused_ = false;
    bool closing_ = false;
};

}  // namespace host
