// The main sequence on the software PC: command-line words, the scratch
// module file, the frame loop's Esc test, teardown and the out-of-memory exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "host/common/asset_folder.h"
#include "player/module.h"
#include "machine/cp866.h"
#include "screen/crawl.h"
#include "screen/starfield.h"
#include "screen/title.h"
#include "show_run.h"
#include "tests/support/busy_device.h"
#include "tests/support/files.h"

namespace {

struct TailCase {
    const char* name;  // the case's part of the test's name
    const char* tail;  // text after 81h; a CR is added unless `no_cr`
    u16 count;
    bool no_cr = false;
};

// Test names from the cases' own names, the same on every run.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, CountsBlankSeparatedWords) {
    machine::Machine m;
    const TailCase& c = GetParam();
    const u32 psp = u32{machine::layout::psp} << 4;
    std::string tail = c.tail;
    if (c.no_cr) tail.resize(0x7F, 'x');  // a prefix with no CR at all
    else tail += '\r';
    for (size_t i = 0; i < tail.size(); ++i) m.write8(psp + 0x81 + static_cast<u32>(i), static_cast<u8>(tail[i]));
    EXPECT_EQ(count_arguments(machine::layout::psp), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(TailCase{"NoWords", "", 1},              // no words: music plays
                      TailCase{"BlanksOnly", "    ", 1},
                      TailCase{"Tab", "\t", 2},                 // a tab is a word
                      TailCase{"OneWord", " a", 2},
                      TailCase{"ThreeWords", " one  two   three", 4},
                      TailCase{"TabsInWords", "\tx y\t", 3},    // only the blank separates
                      TailCase{"CrEndsTheTail", " a\rb", 2},
                      TailCase{"NoCr", "", 2, true}),            // stops at the prefix's end
    case_name<TailCase>);

const std::string builtin(reinterpret_cast<const char*>(asset_builtin_module), asset_builtin_module_size);

TEST(MainSequence, WithoutCardWritesTheScratchModuleAndDeletesItAtExit) {
    ShowRun run;
    std::string seen;
    run.on_frame = [&](machine::Machine&, unsigned frame) {
        if (frame == 1) seen = test::read_text(run.directory / "vum.mod");
    };
    run.start();
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(seen, builtin);
    EXPECT_FALSE(run.scratch_file_exists());
}

// The built-in assets with the built-in module and 150000 bytes after it
// (which the loader never reads), too large for the program's segment.
std::vector<u8> far_module_block(std::string& module) {
    module = builtin;
    for (int i = 0; i < 150000; ++i) module += char(i * 13);
    host::AssetSet assets = host::builtin_assets();
    assets[size_t(AssetId::module)].assign(module.begin(), module.end());
    return host::asset_block_of(assets);
}

// The size of the program's block, from its arena header.
unsigned program_block_paragraphs(const machine::Machine& m) {
    return m.read16((u32{machine::layout::program_mcb} << 4) + 3);
}

TEST(MainSequence, AFarModuleIsWrittenOutAndItsMemoryGivenBackBeforeTheMusicStarts) {
    for (const char* tail : {"", " quiet"}) {
        SCOPED_TRACE(tail);
        ShowRun run;
        run.card = machine::CardType::sb16;
        run.command_tail = tail;
        std::string module;
        run.asset_block = far_module_block(module);
        std::string seen;
        unsigned block_at_frame = 0;
        run.on_frame = [&](machine::Machine& m, unsigned frame) {
            if (frame != 1) return;
            if (run.scratch_file_exists()) seen = test::read_text(run.directory / "vum.mod");
            block_at_frame = program_block_paragraphs(m);
        };
        run.start();
        EXPECT_EQ(run.return_code, 0);
        EXPECT_EQ(run.machine->loaded_paragraphs(), 0x1000 + (module.size() + 15) / 16);
        EXPECT_EQ(block_at_frame, 0x1000u) << "the far module's paragraphs go back to DOS";
        if (*tail == 0) {
            EXPECT_EQ(seen, module);
            EXPECT_TRUE(module_playable(module_status));
        } else {
            EXPECT_EQ(seen, "");
        }
        EXPECT_FALSE(run.scratch_file_exists());
    }
}

TEST(MainSequence, AProgramWithAFarModuleThatDoesNotFitTheMemoryIsNotStarted) {
    ShowRun run;
    std::string module;
    run.asset_block = far_module_block(module);
    run.memory_kb = 200;  // the 64 KB segment and 153 KB of module pass it
    run.start();
    EXPECT_EQ(run.return_code, 1);
    EXPECT_EQ(run.machine->console(), "Program too big to fit in memory\r\n");
    EXPECT_EQ(run.frames_presented, 0u);
    EXPECT_FALSE(run.scratch_file_exists());
}

TEST(MainSequence, AWordSwitchesMusicOffAndLeavesAnExistingScratchFileAlone) {
    ShowRun run;
    run.card = machine::CardType::sb16;
    run.command_tail = " quiet";
    std::ofstream(run.directory / "vum.mod") << "not ours";
    run.start();
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(test::read_text(run.directory / "vum.mod"), "not ours");
    // No card was looked for: the console holds the closing text only.
    EXPECT_EQ(run.machine->console(), std::string(reinterpret_cast<const char*>(asset_signoff_text)));
}

std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whatever holds the name "vum.mod", the run writes its module under a name
// of its own, plays it, deletes it, and leaves the holder as it was.
TEST(MainSequence, ATakenScratchNameGetsAUniqueFileAndTheMusicStillPlays) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"a file", [](const std::filesystem::path& p) { std::ofstream(p) << "not ours"; }},
        {"a directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowRun run;
        run.card = machine::CardType::sb16;
        const std::filesystem::path taken = run.directory / "vum.mod";
        c.make(taken);
        std::string unique_bytes;
        run.on_frame = [&](machine::Machine&, unsigned frame) {
            if (frame != 1) return;
            for (const std::string& name : names_in(run.directory))
                if (name != "vum.mod") unique_bytes = test::read_text(run.directory / name);
        };
        run.start();
        EXPECT_EQ(run.return_code, 0);
        EXPECT_EQ(unique_bytes, builtin);
        EXPECT_NE(run.machine->console().find("8 bit stereo"), std::string::npos);  // the card played
        EXPECT_EQ(names_in(run.directory), std::vector<std::string>{"vum.mod"});
        EXPECT_TRUE(std::filesystem::is_symlink(taken) || std::filesystem::is_directory(taken) ||
                    test::read_text(taken) == "not ours");
    }
}

TEST(MainSequence, AScratchFileThatCannotBeCreatedMeansNoMusic) {
    ShowRun run;
    run.card = machine::CardType::sb16;
    std::filesystem::permissions(run.directory, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    run.start();
    std::filesystem::permissions(run.directory, std::filesystem::perms::owner_all);
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(run.frames_presented, 3u);
    EXPECT_TRUE(names_in(run.directory).empty());
    EXPECT_EQ(run.machine->console().find("8 bit"), std::string::npos);  // no card was started
}

TEST(FrameLoop, EscEndsTheShowOnlyIfItIsTheLastCodeWhenTested) {
    ShowRun run;
    run.frames = 0;  // the test delivers the keys itself
    run.on_frame = [](machine::Machine& m, unsigned frame) {
        if (frame == 2) m.key(0x1E);              // A: nothing happens
        if (frame == 3) { m.key(0x01); m.key(0x81); }  // Esc then its break: hidden
        if (frame == 5) { m.key(0x1E); m.key(0x01); }  // Esc last: ends here
    };
    run.start();
    EXPECT_EQ(run.frames_presented, 5u);
    EXPECT_EQ(run.return_code, 0);
}

TEST(FrameLoop, TheScreenChangesOnlyRightAfterTheRetraceIsSeen) {
    // With the card's interrupts running between frames, each present must
    // follow the status read that saw the retrace begin, with nothing between.
    ShowRun run;
    run.card = machine::CardType::sb16;
    run.frames = 40;
    run.on_frame = [&](machine::Machine& m, unsigned frame) {
        if (frame == 1) m.watch_screen(true);
        if (frame == run.frames) m.watch_screen(false);
    };
    run.start();
    const auto& changes = run.machine->screen_changes();
    EXPECT_EQ(changes.size(), run.frames - 1);  // one present a frame, each picture new
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_TRUE(changes[i].inside_retrace) << "present " << i + 2;
}

// The frames a show presents, and in how many of them the retrace wait
// worked the next frame out ahead. With `busy`, a busy device from the
// first present on gives the wait's reads time between them.
struct ShownFrames {
    std::vector<std::vector<u8>> screens;
    unsigned worked_ahead = 0;
};
ShownFrames show_frames(unsigned frames, bool busy) {
    // The picture's state as a fresh process holds it: a run leaves it as
    // it ends.
    set_random_seed(0);
    crawl_state = crawl_start_state;
    wave_phase = 0;
    banner_colour = 1;
    sparkle_rows_made = 0;
    ShownFrames shown;
    ShowRun run;
    run.frames = frames;
    std::unique_ptr<test::BusyDevice> device;
    run.on_frame = [&](machine::Machine& m, unsigned) {
        std::span<const u8> screen = m.screen();
        shown.screens.emplace_back(screen.begin(), screen.end());
        if (stars_moved != 0) ++shown.worked_ahead;  // by this frame's wait, for the next
        if (busy && !device) {
            device = std::make_unique<test::BusyDevice>(m);
            device->start();
        }
    };
    run.start();
    return shown;
}

TEST(FrameLoop, FramesWorkedOutAheadInTheRetraceWaitAreTheFramesShownWithout) {
    // On the software PC alone the wait's second read jumps to the
    // retrace, leaving no time to work ahead: that run is the reference.
    ShownFrames reference = show_frames(30, false);
    ASSERT_EQ(reference.worked_ahead, 0u);
    ShownFrames ahead = show_frames(30, true);
    EXPECT_EQ(ahead.worked_ahead, 29u);  // every wait after the first present
    ASSERT_EQ(ahead.screens.size(), reference.screens.size());
    for (size_t f = 0; f < reference.screens.size(); ++f)
        EXPECT_TRUE(ahead.screens[f] == reference.screens[f]) << "frame " << f + 1;
}

TEST(Teardown, RestoresTheMaskEmptiesTheKeyboardAndPrintsTheClosingTextInTextMode) {
    ShowRun run;
    u8 mask_during_show = 0;
    run.on_frame = [&](machine::Machine& m, unsigned frame) {
        if (frame == 1) mask_during_show = m.pic().master.imr();
        m.key(0x1E);  // keys pressed during the show reach the BIOS only after it
    };
    run.start();
    const u8 mask_after = run.machine->pic().master.imr();
    EXPECT_EQ(mask_after, machine::PicPair::master_default_mask);
    EXPECT_EQ(mask_during_show, mask_after | 0x03);  // timer and keyboard masked for the show
    EXPECT_FALSE(run.machine->bios_key_waiting());
    EXPECT_EQ(run.machine->video_mode(), 0x03);
    const std::string signoff(reinterpret_cast<const char*>(asset_signoff_text));
    EXPECT_EQ(run.machine->console(), signoff);
    // The last line is on the text screen, where the cursor was left.
    std::string last_line = signoff.substr(signoff.rfind('\n') + 1);
    const machine::TextScreen& text = run.machine->text_screen();
    EXPECT_EQ(text.line(text.cursor_row()), last_line);
}

// "Не хватает памяти" in code page 866.
const std::string out_of_memory = "\x8D\xA5\x20\xE5\xA2\xA0\xE2\xA0\xA5\xE2\x20\xAF\xA0\xAC\xEF\xE2\xA8";

struct MemoryCase {
    const char* name;
    unsigned memory_kb;
    bool enough;
};

class FrameBufferMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(FrameBufferMemoryTest, WithoutRoomForBothBuffersTheRunEndsInTextModeWithCodeZero) {
    ShowRun run;
    run.memory_kb = GetParam().memory_kb;
    run.start();
    EXPECT_EQ(run.return_code, 0);
    EXPECT_FALSE(run.scratch_file_exists());
    if (GetParam().enough) {
        EXPECT_EQ(run.frames_presented, 3u);
        return;
    }
    EXPECT_EQ(run.frames_presented, 0u);
    EXPECT_EQ(run.machine->console(), out_of_memory);  // no line break before or after
    EXPECT_EQ(run.machine->video_mode(), 0x03);        // the screen was never switched
    EXPECT_EQ(run.machine->pic().master.imr(), machine::PicPair::master_default_mask);
}

// The program's 64 KB block ends at segment 1101h; each frame buffer takes 4000 paragraphs
// and its arena header one more.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameBufferMemoryTest,
                         ::testing::Values(MemoryCase{"NothingLeft", 69, false},
                                           MemoryCase{"OneBufferFits", 140, false},
                                           MemoryCase{"BothFit", 260, true}),
                         case_name<MemoryCase>);

TEST(OutOfMemory, AfterTheCardStartedTheHandlerIsRemovedBeforeTheProcessEnds) {
    ShowRun run;
    run.card = machine::CardType::sb16;  // line 5: vector 0Dh
    run.memory_kb = 140;                  // room for the sound and the player, not for the picture
    machine::Machine probe;
    const pc::FarAddress bios_vector = probe.vector(0x0D);
    run.start();
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(run.frames_presented, 0u);
    EXPECT_EQ(run.machine->console(), "\r\n8 bit stereo 22222 Hz autoinit mode" + out_of_memory);
    const pc::FarAddress vector = run.machine->vector(0x0D);
    EXPECT_EQ(vector.segment, bios_vector.segment);
    EXPECT_EQ(vector.offset, bios_vector.offset);
    EXPECT_FALSE(run.scratch_file_exists());
}

}  // namespace
