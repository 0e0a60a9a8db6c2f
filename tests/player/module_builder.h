// Builds MOD files in memory for the player's tests: a few samples, a few
// patterns of cells, any signature; the 15-slot variant too.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Cell {
    uint8_t sample = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Sample {
    uint16_t words = 0;  // length as stored, in words
    uint8_t volume = 64;
    uint16_t loop_start = 0;   // words
    uint16_t loop_length = 0;  // words
    std::vector<uint8_t> data; // padded with 0 or cut to 2 × words
};

struct ModuleFile {
    std::string signature = "M.K.";
    int channels = 4;
    bool old_format = false;  // 15 slots, no signature, always 4 channels
    uint8_t song_length = 1;
    uint8_t restart = 0;
    std::array<uint8_t, 128> orders{};
    std::vector<Sample> samples;           // slots 1.., the rest empty
    std::vector<std::vector<Cell>> patterns;  // 64 × channels cells each

    int slots() const { return old_format ? 15 : 31; }
    // Cell of `pattern`, `row`, `channel`, adding patterns as needed.
    Cell& at(int pattern, int row, int channel) {
        while (int(patterns.size()) <= pattern) patterns.emplace_back(64 * channels);
        return patterns[pattern][row * channels + channel];
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(20, 'T');
        for (int i = 0; i < slots(); ++i) {
            Sample s = i < int(samples.size()) ? samples[i] : Sample{0, 0, 0, 0, {}};
            out.resize(out.size() + 22, 0);
            put_word(out, s.words);
            out.push_back(0);
            out.push_back(s.volume);
            put_word(out, s.loop_start);
            put_word(out, s.loop_length);
        }
        out.push_back(song_length);
        out.push_back(restart);
        out.insert(out.end(), orders.begin(), orders.end());
        if (!old_format) out.insert(out.end(), signature.begin(), signature.end());
        for (const auto& p : patterns)
            for (const Cell& c : p) {
                out.push_back(uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
                out.push_back(uint8_t(c.period & 0xFF));
                out.push_back(uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(c.param);
            }
        for (const Sample& s : samples) {
            std::vector<uint8_t> d = s.data;
            d.resize(2u * s.words, 0);
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }

private:
    static void put_word(std::vector<uint8_t>& out, uint16_t w) {
        out.push_back(uint8_t(w >> 8));
        out.push_back(uint8_t(w & 0xFF));
    }
};

}  // namespace test
