#include "host/mod/play_loop.h"

#include <cstdio>

#include "host/common/stop_signals.h"
#include "pc/sound_output.h"
#include "player/channels.h"
#include "player/module.h"
#include "player/player.h"
#include "sound/irq.h"
#include "sound/sound.h"

namespace host::mod {
namespace {

constexpr long progress_every = 25;  // ticks, about half a second

// Shared with the card's interrupt: written there only after a tick,
// and by the loop only between two interrupts.
struct DrivenTicks {
    ChannelMask muted = 0;
    long ticks = 0;  // played since the module started
};
DrivenTicks driven;

void sound_interrupt_then_host() {
    sound_interrupt();
    if (playing == 0) return;
    silence_muted_voices(driven.muted);
    ++driven.ticks;
}

class Playback {
public:
    Playback(machine::Machine& m, const PlayRequest& request, PlayControls& controls)
        : m_(m), request_(request), controls_(controls), mode_(card_mode(request.mode)) {}

    PlayOutcome run();

private:
    void start_at(SongStart start);
    bool over() const;
    void answer(const PlayKey& key);
    void pause();
    void seek(int orders);
    void show_progress();
    long song_tick() const { return position_time_ + driven.ticks - position_start_; }

    machine::Machine& m_;
    const PlayRequest& request_;
    PlayControls& controls_;
    const Mode& mode_;
    PlayOutcome outcome_;
    ModuleFacts facts_;
    long position_start_ = 0;  // driven.ticks at the start or the last seek
    long position_time_ = 0;   // the song's tick there
    long length_ = -1;         // ticks to play from position_start_; -1 for ever
    bool progress_shown_ = false;
    long progress_tick_ = 0;  // driven.ticks at the last progress line
};

// Row 0 of an order position, and how long to play from there.
void Playback::start_at(SongStart start) {
    start_song_at(start);
    // The song's time of the first arrival there; at an order the song never
    // reaches, the time runs on.
    const long arrival = facts_.first.arrivals[start.order].tick;
    position_time_ = arrival >= 0 ? arrival : song_tick();
    position_start_ = driven.ticks;
    if (request_.ticks >= 0) return;  // a fixed length counts from the first start
    length_ = request_.passes == 0 ? -1 : song_ticks(facts_.song, start, facts_.first.end, request_.passes);
}

bool Playback::over() const {
    if (request_.ticks >= 0) return driven.ticks >= request_.ticks;
    return length_ >= 0 && driven.ticks - position_start_ >= length_;
}

PlayOutcome Playback::run() {
    if (!detect_card() || !sound_init()) return {"the card model did not start"};
    // The host's part of a tick follows the program's interrupt service.
    pc::dos_set_vector(irq_vector(sound_output.irq), pc::interrupt_entry(sound_interrupt_then_host));
    driven = DrivenTicks{request_.muted, 0};
    init_player();
    const unsigned free_for_module = m_.dos_memory().largest_free();
    load_module(request_.dos_name.c_str());
    if (!module_playable(module_status)) {
        sound_stop();
        return {refusal_of_last_load(request_.file, free_for_module)};
    }
    facts_ = loaded_module_facts(m_);
    SongStart start;
    std::string failure;
    if (!song_start_at(facts_, request_.start_order, start, failure)) {
        sound_stop();
        return {failure};
    }
    start_at(start);
    controls_.loaded(facts_, song_ticks(facts_.song, start, facts_.first.end, 1));
    playing = 1;
    const machine::Time tick = machine::second * mode_.half / mode_.card_rate;
    machine::Time next = m_.now();
    while (!host::StopSignals::requested() && !outcome_.quit && !over()) {
        next += tick;
        m_.advance_to(next);  // sleeps; the card's interrupts run
        if (driven.ticks >= progress_tick_ + progress_every) show_progress();
        for (const PlayKey& key : controls_.keys()) answer(key);
    }
    sound_stop();
    free_module();
    if (progress_shown_) controls_.show("\n");
    return outcome_;
}

void Playback::answer(const PlayKey& key) {
    switch (key.command) {
        case PlayCommand::quit: outcome_.quit = true; return;
        case PlayCommand::pause: pause(); return;
        case PlayCommand::seek_back: seek(-1); return;
        case PlayCommand::seek_forward: seek(1); return;
        case PlayCommand::mute: driven.muted ^= ChannelMask(1 << key.channel); break;
        case PlayCommand::unmute_all: driven.muted = 0; break;
        case PlayCommand::volume_up:
        case PlayCommand::volume_down: {
            const int percent = controls_.step_volume(key.command == PlayCommand::volume_up ? 1 : -1);
            controls_.show("\rvolume " + std::to_string(percent) + " %\x1b[K\n");
            break;
        }
        case PlayCommand::help: controls_.show("\r\x1b[K" + play_keys_help()); break;
    }
    silence_muted_voices(driven.muted);  // the voices of the tick just played too
    show_progress();
}

// Until the next pause key: the machine's clock and the loudspeaker stand
// still; q, Esc or a stop signal still end the playing.
void Playback::pause() {
    m_.hold_clock();
    controls_.set_paused(true);
    controls_.show("\r\x1b[Kpaused (space or p plays on)");
    bool paused = true;
    while (paused && !outcome_.quit && !host::StopSignals::requested()) {
        controls_.wait_paused();
        for (const PlayKey& key : controls_.keys()) {
            if (key.command == PlayCommand::pause) paused = false;
            if (key.command == PlayCommand::quit) outcome_.quit = true;
        }
    }
    controls_.set_paused(false);
    m_.release_clock();
    show_progress();
}

// One order position back or on, from row 0 at the speed the song has on
// its first arrival there: from then on the bytes are a rendering's that
// starts there.
void Playback::seek(int orders) {
    const int last = facts_.song_length - 1;
    int target = order_pos + orders;
    target = target < 0 ? 0 : target > last ? last : target;
    start_at({uint8_t(target), facts_.first.arrivals[target].speed});
}

void Playback::show_progress() {
    if (!request_.progress) return;
    progress_tick_ = driven.ticks;
    char text[96];
    std::snprintf(text, sizeof text, "\rorder %3d  row %2d  %7.2f s", order_pos, row == before_first_row ? 0 : row,
                  tick_seconds(mode_, song_tick()));
    std::string line = text;
    if (driven.muted != 0) {
        line += "  muted";
        for (int n = 0; n < 8; ++n)
            if ((driven.muted >> n) & 1) line += " " + std::to_string(n + 1);
    }
    controls_.show(line + "\x1b[K");
    progress_shown_ = true;
}

Playback* playback = nullptr;
PlayOutcome* playback_outcome = nullptr;

}  // namespace

PlayOutcome play_on_machine(machine::Machine& m, const PlayRequest& request, PlayControls& controls) {
    Playback p(m, request, controls);
    PlayOutcome outcome;
    playback = &p;
    playback_outcome = &outcome;
    m.run([] { *playback_outcome = playback->run(); }, "");
    playback = nullptr;
    return outcome;
}

}  // namespace host::mod
