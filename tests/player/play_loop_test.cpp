// The play loop on a software PC with its card, on the virtual clock and
// without a sound device: after a seek, the card plays the bytes of a
// rendering that starts at the new order position.
#include <algorithm>

#include "host/mod/play_loop.h"
#include "machine/cards.h"
#include "tests/player/module_builder.h"
#include "tests/player/player_machine.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace {

// Keys given at chosen polls of the loop (one poll a tick); the card's
// bytes are kept by the test itself.
class ScriptedControls : public host::mod::PlayControls {
public:
    explicit ScriptedControls(std::vector<std::pair<int, host::mod::PlayKey>> script) : script_(std::move(script)) {}
    std::vector<host::mod::PlayKey> keys() override {
        std::vector<host::mod::PlayKey> now;
        for (const auto& [poll, key] : script_)
            if (poll == polls_) now.push_back(key);
        ++polls_;
        return now;
    }
    void wait_paused() override {}
    void set_paused(bool) override {}
    int step_volume(int) override { return 100; }
    void show(const std::string&) override {}
    void loaded(const host::mod::ModuleFacts&, long ticks) override { ticks_ = ticks; }
    long ticks_ = 0;

private:
    std::vector<std::pair<int, host::mod::PlayKey>> script_;
    int polls_ = 0;
};

// Three orders that sound apart; order 1 sets speed 5, which order 2 keeps.
test::ModuleFile three_orders() {
    test::ModuleFile m;
    m.samples.push_back(test::square_sample(512, 64));
    m.samples.push_back(test::square_sample(100, 30));
    m.song_length = 3;
    for (uint8_t i = 0; i < 3; ++i) m.orders[i] = i;
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.at(1, 0, 1) = {2, 320, 0xF, 5};
    m.at(1, 20, 0) = {1, 254, 0, 0};
    m.at(2, 4, 2) = {2, 190, 0, 0};
    m.at(2, 30, 3) = {1, 570, 0xA, 0x01};
    return m;
}

// The card's bytes of mode 3 while the loop plays `keys`.
std::vector<uint8_t> played(const ScratchDirectory& scratch, std::vector<std::pair<int, host::mod::PlayKey>> keys,
                            long& ticks, host::mod::ChannelMask muted = 0) {
    machine::Machine m(scratch.config());
    machine::SoundDevices devices = machine::install_card(m, machine::CardConfig{});
    std::vector<uint8_t> bytes;
    devices.card->set_sink([&](const u8* b, size_t n) { bytes.insert(bytes.end(), b, b + n); });
    ScriptedControls controls(std::move(keys));
    host::mod::PlayRequest request;
    request.file = (scratch.path() / "t.mod").string();
    request.dos_name = "t.mod";
    request.muted = muted;
    const host::mod::PlayOutcome outcome = host::mod::play_on_machine(m, request, controls);
    EXPECT_EQ(outcome.failure, "");
    devices.card->catch_up();
    ticks = controls.ticks_;
    return bytes;
}

// What a rendering from `order` gives: the first tick's half and on.
std::vector<uint8_t> rendered_from(const ScratchDirectory& scratch, uint8_t order, uint8_t speed, int ticks,
                                   host::mod::ChannelMask muted = 0) {
    test::PlayerMachine pcm;
    pcm.write_file("t.mod", test::read_bytes(scratch.path() / "t.mod"));
    std::vector<uint8_t> out;
    pcm.run([&] {
        test::PlayerMachine::start_output(test::stereo_44100);
        test::PlayerMachine::load("t.mod");
        host::mod::start_song_at({order, speed});
        for (int t = 0; t < ticks; ++t) {
            const std::vector<uint8_t> half = pcm.interrupt();
            host::mod::silence_muted_voices(muted);
            out.insert(out.end(), half.begin(), half.end());
        }
    });
    return out;
}

bool holds(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& part) {
    return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

TEST(PlayLoop, AfterASeekTheCardPlaysARenderingFromThere) {
    ScratchDirectory scratch("vumplay");
    const std::vector<uint8_t> bytes = three_orders().bytes();
    test::write_bytes(scratch.path() / "t.mod", bytes);
    using host::mod::PlayCommand;
    struct Case {
        const char* what;
        std::vector<std::pair<int, host::mod::PlayKey>> keys;
        uint8_t order, speed;  // where the last seek lands
        long ticks_after;      // the song's ticks from there to its end
    } cases[] = {
        {"on from order 0", {{100, {PlayCommand::seek_forward}}}, 1, 5, 2 * 320},
        {"on twice, then back", {{10, {PlayCommand::seek_forward}}, {20, {PlayCommand::seek_forward}},
                                 {130, {PlayCommand::seek_back}}}, 1, 5, 2 * 320},
        {"back at order 0: its start again", {{50, {PlayCommand::seek_back}}}, 0, 6, 384 + 2 * 320},
        {"on at the last order: its start again", {{10, {PlayCommand::seek_forward}}, {20, {PlayCommand::seek_forward}},
                                                  {30, {PlayCommand::seek_forward}}}, 2, 5, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long ticks = 0;
        const std::vector<uint8_t> stream = played(scratch, c.keys, ticks);
        EXPECT_EQ(ticks, 384 + 2 * 320);  // orders 0 at speed 6, 1 and 2 at speed 5
        const std::vector<uint8_t> from_there = rendered_from(scratch, c.order, c.speed, int(c.ticks_after) - 1);
        EXPECT_TRUE(holds(stream, from_there));
        // Playing ends with the song: the bytes after the seek are no more
        // than the rest of the song and what the card plays while it stops.
        const size_t seek_poll = size_t(c.keys.back().first);
        EXPECT_LE(stream.size(), (seek_poll + 4 + size_t(c.ticks_after)) * 880);
    }
    long ticks = 0;
    EXPECT_FALSE(holds(played(scratch, {}, ticks), rendered_from(scratch, 1, 6, 200)));  // speed 6 is not order 1's
}

// Channels muted from the start, and one muted by its key after a seek:
// the card plays what a rendering with those channels muted gives.
TEST(PlayLoop, MutedChannelsAreLeftOutOfTheCardsBytes) {
    ScratchDirectory scratch("vumplay");
    const std::vector<uint8_t> bytes = three_orders().bytes();
    test::write_bytes(scratch.path() / "t.mod", bytes);
    using host::mod::PlayCommand;
    long ticks = 0;
    const std::vector<uint8_t> muted_from_start = played(scratch, {}, ticks, 0b0101);
    EXPECT_TRUE(holds(muted_from_start, rendered_from(scratch, 0, 6, 1000, 0b0101)));
    EXPECT_FALSE(holds(muted_from_start, rendered_from(scratch, 0, 6, 1000)));
    const std::vector<uint8_t> muted_by_key =
        played(scratch, {{5, {PlayCommand::mute, 1}}, {6, {PlayCommand::seek_forward}}}, ticks);
    EXPECT_TRUE(holds(muted_by_key, rendered_from(scratch, 1, 5, 600, 0b0010)));
    EXPECT_FALSE(holds(muted_by_key, rendered_from(scratch, 1, 5, 600)));
}

}  // namespace
