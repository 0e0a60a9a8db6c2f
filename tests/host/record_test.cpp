// vumintro-record end to end: a few hundred frames headless, looked at as
// the files a user gets.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/port_trace.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;          // palette indices
    std::vector<png_color> palette;
};

Png read_png(const fs::path& path) {
    Png out;
    // volatile: the pointer must survive libpng's longjmp to the error case
    FILE* volatile f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Png{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    out.palette.assign(colours, colours + count);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.pixels.data() + static_cast<size_t>(y) * out.width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

class Recorder : public ProgramRunTest {
protected:
    int record(const std::string& arguments) { return run(VUMINTRO_RECORD, arguments); }
};

TEST_F(Recorder, WritesTheChosenFramesAsIndexedPngsThroughTheDac) {
    ASSERT_EQ(record("--frames 250 --png-dir png --every 100"), 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "png")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-00100.png", "frame-00200.png", "frame-00250.png"}));

    Png frame = read_png(dir / "png" / "frame-00250.png");
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    ASSERT_EQ(frame.palette.size(), 256u);
    auto colour = [&](int i) { return std::vector<int>{frame.palette[i].red, frame.palette[i].green, frame.palette[i].blue}; };
    EXPECT_EQ(colour(0), (std::vector<int>{0, 0, 0}));        // background black although the ramp is white
    EXPECT_EQ(colour(1), (std::vector<int>{251, 251, 251}));  // 62 -> (62 << 2) | (62 >> 4)
    EXPECT_EQ(colour(68), (std::vector<int>{52, 20, 255}));   // 205, 133, 63 shown as 13, 5, 63

    // The title (colour 69) bobs within rows 0..30; between it and the
    // crawl only stars (0..63) and the banner (1..63) are drawn.
    int title = 0, stray = 0, stars = 0;
    for (int y = 0; y < 103; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t p = frame.pixels[static_cast<size_t>(y) * 320 + x];
            if (p == 69) (y <= 30 ? title : stray)++;
            else if (p > 63) stray++;
            else if (p != 0 && (y < 35 || y > 40)) stars++;
        }
    EXPECT_GT(title, 500);
    EXPECT_EQ(stray, 0);
    EXPECT_GT(stars, 200);
}

TEST_F(Recorder, ARunIsRepeatableToTheByteAndTheSeedChangesIt) {
    ASSERT_EQ(record("--frames 120 --png-dir a --every 60 --wav a.wav"), 0);
    ASSERT_EQ(record("--frames 120 --png-dir b --every 60 --wav b.wav"), 0);
    ASSERT_EQ(record("--frames 120 --png-dir c --every 60 --seed BEEF"), 0);
    EXPECT_EQ(test::read_text(dir / "a" / "frame-00120.png"), test::read_text(dir / "b" / "frame-00120.png"));
    EXPECT_EQ(test::read_text(dir / "a.wav"), test::read_text(dir / "b.wav"));
    EXPECT_GT(test::read_text(dir / "a.wav").size(), 44u + 45454u);  // more than a second of stereo bytes
    EXPECT_NE(test::read_text(dir / "a" / "frame-00120.png"), test::read_text(dir / "c" / "frame-00120.png"));
}

TEST_F(Recorder, PrintsTheProgramsTextsAsUtf8AndTracesThePorts) {
    ASSERT_EQ(record("--frames 2 --trace-ports ports.txt"), 0);
    std::string out = test::read_text(dir / "stdout.txt");
    // The program's CR LF line ends reach the terminal as LF.
    EXPECT_NE(out.find("\n8 bit stereo 22222 Hz autoinit mode\n"), std::string::npos) << out;
    // A CR at the top left of the text screen is the line's end, not a mode set.
    EXPECT_NE(out.find("\nSTEEL REEF BBS  -  Net address 9:999/42\nSysop: "), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "vum.mod"));

    int dac_bytes = -1;
    for (const test::PortAccess& a : test::parse_port_trace(test::read_text(dir / "ports.txt"))) {
        if (a.out && a.port == 0x3C8) dac_bytes = 0;
        else if (dac_bytes >= 0 && a.port == 0x3C9) dac_bytes++;
    }
    EXPECT_EQ(dac_bytes, 768);  // the whole palette, from index 0
}

TEST_F(Recorder, ACommandLineWordPlaysSilenceAndTouchesNoFile) {
    ASSERT_EQ(record("--frames 70 --wav quiet.wav -- nomusic"), 0);
    std::string wav = test::read_text(dir / "quiet.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.find_first_not_of('\x80', 44), std::string::npos);
    EXPECT_EQ(test::read_text(dir / "stdout.txt").find("8 bit"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "vum.mod"));
}

// The program's own return code is 0; the recorder says by its status that
// the show did not start.
TEST_F(Recorder, OutOfMemoryIsPrintedInCyrillicAndTheRunFails) {
    ASSERT_EQ(record("--memory 100 --card none"), 1);
    EXPECT_EQ(test::read_text(dir / "stdout.txt"), "\u041D\u0435 \u0445\u0432\u0430\u0442\u0430\u0435\u0442 "
                                         "\u043F\u0430\u043C\u044F\u0442\u0438\n");
}

bool have_ffmpeg() { return std::system("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") == 0; }

// The delay of each frame of a GIF, in centiseconds, from its graphic
// control blocks; empty when the file is not a well-formed GIF.
std::vector<unsigned> gif_delays(const std::vector<uint8_t>& gif) {
    std::vector<unsigned> delays;
    size_t at = 13;
    auto skip_colour_table = [&](uint8_t flags) {
        if (flags & 0x80) at += 3u << ((flags & 7) + 1);
    };
    auto skip_sub_blocks = [&] {
        while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
        ++at;
    };
    if (gif.size() < at || gif[0] != 'G' || gif[1] != 'I' || gif[2] != 'F') return {};
    skip_colour_table(gif[10]);
    while (at < gif.size()) {
        const uint8_t block = gif[at++];
        if (block == 0x3B) return delays;  // the trailer
        if (block == 0x21 && at + 5 < gif.size() && gif[at] == 0xF9) delays.push_back(gif[at + 3] | gif[at + 4] << 8);
        if (block == 0x21) {
            ++at;
            skip_sub_blocks();
        } else if (block == 0x2C && at + 9 <= gif.size()) {
            skip_colour_table(gif[at + 8]);
            at += 9 + 1;  // the descriptor, then the LZW code size
            skip_sub_blocks();
        } else {
            return {};
        }
    }
    return {};
}

// A file's decoded stream (`v` or `a`) as raw RGB or unsigned bytes, by ffmpeg.
std::vector<uint8_t> decoded(const fs::path& dir, const std::string& file, const std::string& stream) {
    const std::string format = stream == "v" ? "-f rawvideo -pix_fmt rgb24" : "-f u8";
    const std::string command = "cd '" + dir.string() + "' && ffmpeg -loglevel error -i " + file + " -map 0:" +
                                stream + " " + format + " -y decoded.raw";
    if (std::system(command.c_str()) != 0) return {};
    return test::read_bytes(dir / "decoded.raw");
}

TEST_F(Recorder, MakesAVideoWithSoundThroughFfmpeg) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(record("--frames 70 --video show.mp4"), 0);
    std::string command = "ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames -of csv=p=0 '" +
                          (dir / "show.mp4").string() + "' > streams.txt";
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + command).c_str()), 0);
    // 640x480, every other frame of the show
    EXPECT_EQ(test::read_text(dir / "streams.txt").substr(0, 20), "video,640,480,35\naud");
    EXPECT_FALSE(fs::exists(dir / "show.mp4.video-only.mp4"));  // no leftovers
}

TEST_F(Recorder, AGifPlaysInTheShowsTimeWithNoDelayABrowserStretches) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(record("--frames 140 --video show.gif"), 0);
    const std::vector<unsigned> delays = gif_delays(test::read_bytes(dir / "show.gif"));
    ASSERT_EQ(delays.size(), 70u);
    unsigned total = 0;
    for (unsigned delay : delays) {
        EXPECT_GE(delay, 2u);  // a browser plays 0 or 1 centisecond as 10
        total += delay;
    }
    EXPECT_NEAR(total, 200, 2);  // 140 frames at 70.086 a second
}

TEST_F(Recorder, ALosslessVideoHoldsEveryFrameAndTheSoundToTheByte) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr unsigned frames = 40;
    ASSERT_EQ(record("--frames 40 --png-dir frames --wav show.wav --video exact.mp4 --lossless"), 0);
    std::vector<uint8_t> shown;
    for (unsigned frame = 1; frame <= frames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame-%05u.png", frame);
        const Png png = read_png(dir / name);
        for (uint8_t index : png.pixels)
            shown.insert(shown.end(), {png.palette[index].red, png.palette[index].green, png.palette[index].blue});
    }
    ASSERT_EQ(shown.size(), size_t(frames) * 320 * 200 * 3);
    EXPECT_TRUE(decoded(dir, "exact.mp4", "v") == shown);
    const std::vector<uint8_t> wav = test::read_bytes(dir / "show.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(decoded(dir, "exact.mp4", "a") == std::vector<uint8_t>(wav.begin() + 44, wav.end()));
}

TEST_F(Recorder, RefusesABadOptionWithOneClearLine) {
    EXPECT_EQ(record("--frames zero"), 2);
    EXPECT_NE(test::read_text(dir / "stderr.txt").find("--frames takes a whole number from 1 to"), std::string::npos);
}

}  // namespace
