// Strict numbers of the host command lines: a whole token, finite, in
// range, and a refusal that names the range.
#include <gtest/gtest.h>

#include <string>

#include "host/common/options.h"

namespace {

TEST(Options, WholeAndHexNumbersTakeOnlyAWholeTokenInRange) {
    struct Row {
        const char* text;
        bool hex;
        bool ok;
        unsigned value;
    } rows[] = {
        {"10", false, true, 10},   {"1", false, true, 1},        // the low end
        {"100", false, true, 100},                               // the high end
        {"0", false, false, 0},    {"101", false, false, 0},     // just outside
        {"", false, false, 0},     {"abc", false, false, 0},
        {"12x", false, false, 0},  {" 12", false, false, 0},    // no trailing or leading rubbish
        {"-5", false, false, 0},   {"+5", false, false, 0},     // no signs
        {"1e1", false, false, 0},  {"10.0", false, false, 0},
        {"99999999999999999999", false, false, 0},              // past 32 bits
        {"1F", true, true, 0x1F},  {"0x1f", true, true, 0x1F},
        {"0x", true, false, 0},    {"65", true, false, 0},      // 101 is past the range
        {"g", true, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            unsigned value = r.hex ? host::hex_number("--n", r.text, 1, 100) : host::whole_number("--n", r.text, 1, 100);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(value, r.value);
        } catch (const host::OptionError& e) {
            EXPECT_FALSE(r.ok);
            const std::string range = r.hex ? "from 1 to 64" : "from 1 to 100";
            EXPECT_NE(std::string(e.what()).find("--n takes a " + std::string(r.hex ? "hexadecimal" : "whole") +
                                                 " number " + range + ", not '" + r.text + "'"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Options, DecimalNumbersAreFiniteAndInRange) {
    struct Row {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"2.5", true, 2.5}, {"30", true, 30}, {"0.01", true, 0.01}, {"86400", true, 86400},
        {"0", false, 0},    {"86400.5", false, 0}, {"-1", false, 0},
        {"inf", false, 0},  {"nan", false, 0}, {"1e18", false, 0},  // taken by a careless parse
        {"abc", false, 0},  {"3s", false, 0},  {"", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            EXPECT_EQ(host::decimal_number("--seconds", r.text, 0.01, 86400), r.value);
            EXPECT_TRUE(r.ok);
        } catch (const host::OptionError& e) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(std::string(e.what()).find("from 0.01 to 86400"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
