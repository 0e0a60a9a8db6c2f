// vumintro in a web page: the show on the software PC built to WebAssembly.
// The page makes a fresh instance for every run and starts it with main's
// words:
//   (none)         real time: the canvas, the sound and the keys; Esc ends
//                  the show and the page shows the closing text
//   --frames N     the virtual clock without sound, as fast as it goes, up
//                  to frame N, which stays on the canvas; the page is given
//                  the digests of its palette indices and of the DAC
//   --from N       the virtual clock without sound up to frame N, whose
//                  digests the page is given, then real time from there
//   --seed HEX     the random generator's start state
// A page that embeds the show ends a run early by asking it to stop
// (Module.page.stopRequested): Esc is pressed at the next frame.
// A page may carry its own assets (a kit's intro) as an asset block; the
// program then shows those instead of the built-in ones.
// The program and the software PC run on the page's thread. A wait for the
// wall clock unwinds to the browser (ASYNCIFY) and resumes when it is over,
// so the page stays alive between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "host/common/asset_block_reader.h"
#include "host/common/module_check.h"
#include "host/common/scancodes.h"
#include "host/common/sha256.h"
#include "host/common/show.h"
#include "machine/cp866.h"
#include "pc/ports.h"

// What the page does with the show, in the page's script (Module.page).
EM_JS(void, page_present, (const u8* screen, const u8* dac), {
    Module.page.present(HEAPU8.subarray(screen, screen + 64000), HEAPU8.subarray(dac, dac + 768));
});
EM_JS(void, page_play, (const u8* bytes, size_t n, unsigned bytes_per_second, bool stereo), {
    Module.page.play(HEAPU8.slice(bytes, bytes + n), bytes_per_second, stereo);
});
EM_JS(void, page_digests, (unsigned frame, const char* screen, const char* dac), {
    Module.page.digests(frame, UTF8ToString(screen), UTF8ToString(dac));
});
EM_JS(void, page_closing_text, (const char* text), { Module.page.closingText(UTF8ToString(text)); });
EM_JS(int, page_asset_block_size, (), { return Module.page.assetBlock ? Module.page.assetBlock.length : 0; });
EM_JS(void, page_copy_asset_block, (u8* out), { HEAPU8.set(Module.page.assetBlock, out); });
EM_JS(void, page_ended, (int code, const char* error), { Module.page.ended(code, UTF8ToString(error)); });
// The page's controls: held by its pause button, ended by its end button
// (taken once: the page then forgets it).
EM_JS(bool, page_paused, (), { return !!Module.page.paused; });
EM_JS(bool, page_take_end_request, (), {
    const asked = !!Module.page.endRequested;
    Module.page.endRequested = false;
    return asked;
});
EM_JS(bool, page_stop_requested, (), { return !!Module.page.stopRequested; });

namespace {

constexpr unsigned max_frames = 10000000;
// A fast run hands the thread back this often, so the page can draw and
// answer while it goes.
constexpr unsigned frames_between_yields = 64;
constexpr machine::Time wake_early = 2 * machine::millisecond;
// Longer than any hiccup of a page in view, shorter than the browser's
// throttling of a page out of view: past it the machine does not catch up.
constexpr machine::Time lateness_limit = 250 * machine::millisecond;

struct WebOptions {
    unsigned frames = 0;  // 0: real time
    unsigned from = 0;    // real time from this frame on; 0: from the start
    uint16_t seed = 0;
};

bool parse_number(const char* text, int base, unsigned long high, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, base);
    return errno == 0 && end != text && *end == 0 && text[0] != '-' && value <= high;
}

bool parse_options(int argc, char** argv, WebOptions& o, std::string& error) {
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        unsigned long number = 0;
        if (option == "--frames" && parse_number(value, 10, max_frames, number) && number > 0) {
            o.frames = unsigned(number);
        } else if (option == "--from" && parse_number(value, 10, max_frames, number)) {
            o.from = unsigned(number);
        } else if (option == "--seed" && parse_number(value, 16, 0xFFFF, number)) {
            o.seed = uint16_t(number);
        } else {
            error = option == "--frames"  ? "frames takes a number from 1 to 10000000"
                    : option == "--from" ? "from takes a number from 0 to 10000000"
                    : option == "--seed" ? "seed takes a hexadecimal number from 0 to FFFF"
                                         : "unknown option " + option;
            return false;
        }
    }
    return true;
}

// The page's asset block, checked, for the program (left empty when the
// page carries none).
bool take_page_assets(std::vector<uint8_t>& asset_block, std::string& error) {
    int size = page_asset_block_size();
    if (size == 0) return true;
    std::vector<uint8_t> block(size_t(size), 0);
    page_copy_asset_block(block.data());
    host::AssetSet assets;
    if (!host::read_asset_block(block, assets, error)) return false;
    error = host::check_block_tune(block);
    if (!error.empty()) {
        error = "asset block: " + error;
        return false;
    }
    asset_block = host::asset_block_of(assets);
    return true;
}

void present(const machine::Machine& m) { page_present(m.screen().data(), &m.vga().dac_table()[0][0]); }

void report_digests(const machine::Machine& m, unsigned frame) {
    std::string screen = host::sha256_hex(m.screen().data(), m.screen().size());
    std::string dac = host::sha256_hex(&m.vga().dac_table()[0][0], sizeof m.vga().dac_table());
    page_digests(frame, screen.c_str(), dac.c_str());
}

// The text screen as the program left it, without the blank rows below.
std::string closing_text(const machine::Machine& m) {
    std::vector<std::string> rows;
    for (int r = 0; r < machine::TextScreen::rows; ++r) rows.push_back(m.text_screen().line(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string text;
    for (const std::string& row : rows) text += machine::cp866_to_utf8(row) + "\n";
    return text;
}

// The virtual clock up to frame N, as the recorder runs it.
int run_to_frame(host::Show& show, unsigned frames) {
    machine::Machine& m = show.machine();
    m.keyboard().set_read_hook([&m, frames](unsigned frame) {
        if (frame > frames) return;
        if (frame == frames) {
            present(m);
            report_digests(m, frame);
            m.key(keyboard_controller::esc_make_code);
        } else if (frame % frames_between_yields == 0) {
            present(m);
            emscripten_sleep(0);
            if (page_stop_requested()) m.key(keyboard_controller::esc_make_code);
        }
    });
    return show.run();
}

// Keys pressed and released while the program waits. The keyboard
// controller gets one of them a frame, so that a press and its release in
// the same frame are both seen, as with a real key that is held a while.
std::deque<std::vector<uint8_t>> pending_keys;

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*) {
    std::vector<uint8_t> codes = host::set1_codes_for_code(event->code, type == EMSCRIPTEN_EVENT_KEYUP);
    if (!codes.empty()) pending_keys.push_back(codes);
    // The browser keeps its own shortcuts (function keys, Ctrl, Alt, Meta).
    bool browser_key = event->ctrlKey || event->altKey || event->metaKey || event->code[0] == 'F';
    return !codes.empty() && !browser_key;
}

void listen_to_keys(bool on) {
    auto callback = on ? on_key : nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, callback);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, callback);
}

// Paused, the program waits here: no frames, no clock, no sound (the page
// holds its sound meanwhile; its end button lets go of the pause first).
void wait_while_paused(machine::Machine& m) {
    if (!page_paused()) return;
    m.hold_clock();
    while (page_paused() && !page_stop_requested()) emscripten_sleep(50);
    m.release_clock();
}

// The end button presses Esc and lets it go, as a key would.
void take_end_request() {
    if (!page_take_end_request()) return;
    constexpr u8 release = 0x80;  // a key's break code is its make code with this bit
    pending_keys.push_back({keyboard_controller::esc_make_code});
    pending_keys.push_back({u8(keyboard_controller::esc_make_code | release)});
}

void connect_sound(machine::SoundBlaster* card) {
    if (card) card->set_sink([card](const u8* bytes, size_t n) {
        machine::PlaybackFormat f = card->format();
        page_play(bytes, n, f.bytes_per_second, f.stereo);
    });
}

// The wall clock with sound and keys, as the window runs it, from frame
// `from` on; the frames before it on the virtual clock without sound, as
// run_to_frame runs them.
int run_in_real_time(host::Show& show, unsigned from) {
    machine::Machine& m = show.machine();
    machine::SoundBlaster* card = show.card();
    if (from == 0) connect_sound(card);
    bool yielded = false;
    m.set_lateness_limit(lateness_limit);
    m.set_wait([&yielded](machine::Time duration) {
        // The browser's timers fire late, often by a few milliseconds: the
        // page wakes early and lets the machine run ahead by that much, so a
        // late timer does not make the program miss a retrace.
        if (duration <= wake_early) return;
        emscripten_sleep(unsigned((duration - wake_early) / machine::millisecond));
        yielded = true;
    });
    m.keyboard().set_read_hook([&](unsigned frame) {
        if (frame < from) {
            if (frame % frames_between_yields != 0) return;
            present(m);
            emscripten_sleep(0);
            if (page_stop_requested()) m.key(keyboard_controller::esc_make_code);
            return;
        }
        if (frame == from && from > 0) {
            report_digests(m, frame);
            m.switch_to_real_time();
            connect_sound(card);
        }
        present(m);
        wait_while_paused(m);
        take_end_request();
        if (page_stop_requested()) m.key(keyboard_controller::esc_make_code);
        if (!pending_keys.empty()) {
            for (u8 code : pending_keys.front()) m.key(code);
            pending_keys.pop_front();
        }
        if (card) card->catch_up();
        // A frame that ran late still lets the page draw it.
        if (!yielded) emscripten_sleep(0);
        yielded = false;
    });
    listen_to_keys(true);
    int code = show.run();
    listen_to_keys(false);
    pending_keys.clear();
    if (card) {
        card->catch_up();
        card->set_sink(nullptr);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    WebOptions o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        page_ended(2, error.c_str());
        return 2;
    }
    host::ShowOptions options;
    options.seed = o.seed;
    options.real_time = o.frames == 0 && o.from == 0;
    if (!take_page_assets(options.asset_block, error)) {
        page_ended(2, error.c_str());
        return 2;
    }
    host::Show show(options);
    int code = o.frames ? run_to_frame(show, o.frames) : run_in_real_time(show, o.from);
    page_closing_text(closing_text(show.machine()).c_str());
    page_ended(code, "");
    return code;
}
