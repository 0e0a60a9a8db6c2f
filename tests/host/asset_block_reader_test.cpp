// An asset block from outside (a web page's) is read only when each asset
// lies inside it; the built-in block reads back as the built-in assets, and
// so does one whose module follows it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/common/asset_block_reader.h"
#include "host/common/file_bytes.h"
#include "host/common/module_check.h"
#include "tests/support/temporary_directory.h"

namespace {

using Block = std::vector<uint8_t>;

Block builtin_block() { return host::asset_block_of(host::builtin_assets()); }

void set16(Block& b, size_t at, unsigned value) {
    b[at] = uint8_t(value);
    b[at + 1] = uint8_t(value >> 8);
}

constexpr size_t entry(size_t asset) { return asset_block::table_start + asset * asset_block::entry_bytes; }
constexpr size_t module_entry = entry(size_t(AssetId::module));

TEST(AssetBlockReader, TheBuiltInBlockReadsBackAsTheBuiltInAssets) {
    host::AssetSet assets;
    std::string error;
    ASSERT_TRUE(host::read_asset_block(builtin_block(), assets, error)) << error;
    EXPECT_EQ(assets, host::builtin_assets());
}

// The built-in assets with a module too large for one block.
host::AssetSet with_large_module() {
    host::AssetSet assets = host::builtin_assets();
    std::vector<uint8_t>& module = assets[size_t(AssetId::module)];
    for (size_t i = module.size(); i < 200000; ++i) module.push_back(uint8_t(i));
    return assets;
}

TEST(AssetBlockReader, AModuleTooLargeForTheBlockFollowsItAndReadsBack) {
    const host::AssetSet assets = with_large_module();
    const Block block = host::asset_block_of(assets);
    ASSERT_FALSE(block.empty());
    const size_t near = asset_block::block_size(block.data());
    EXPECT_EQ(asset_block::far_module_size(block.data()), 200000u);
    EXPECT_EQ(asset_block::find(block.data(), AssetId::module).size, 0);
    EXPECT_EQ(block.size(), near + 200000);
    EXPECT_TRUE(std::equal(block.begin() + long(near), block.end(), assets[size_t(AssetId::module)].begin()));
    host::AssetSet back;
    std::string error;
    ASSERT_TRUE(host::read_asset_block(block, back, error)) << error;
    EXPECT_EQ(back, assets);
    // A room that even the other assets pass gives no block.
    EXPECT_TRUE(host::asset_block_of(assets, uint32_t(near - 1)).empty());
}

TEST(AssetBlockReader, RefusesBlocksWhoseTableReachesOutside) {
    struct Case {
        const char* what;
        std::function<void(Block&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"cut inside the table", [](Block& b) { b.resize(10); }, "shorter than its table"},
        {"another signature", [](Block& b) { b[0] = 'X'; }, "no VUMA signature"},
        {"size field too large", [](Block& b) { set16(b, 4, unsigned(b.size() + 1)); }, "size field"},
        {"cut at the end", [](Block& b) { b.pop_back(); }, "size field"},
        {"module runs past the end",
         [](Block& b) { set16(b, module_entry + 2, 0xFFFF); }, "asset 5 does not lie inside"},
        {"module starts inside the table", [](Block& b) { set16(b, module_entry, 2); }, "asset 5"},
        {"text without its NUL", [](Block& b) { set16(b, entry(1) + 2, 1); }, "asset 1"},
        // the table is sound, the assets are not what the program can show
        {"font one byte short",
         [](Block& b) {
             b[asset_block::header_bytes + 767] = 0;
             set16(b, entry(0) + 2, 767);
         },
         "the font must be 768 bytes"},
    };
    const Case far_cases[] = {
        {"far module cut short", [](Block& b) { b.pop_back(); }, "size fields"},
        {"far module said longer", [](Block& b) { b[asset_block::far_module_field] ^= 1; }, "size fields"},
        {"module in the block too",  // as the closing text's last byte, which its NUL follows
         [](Block& b) {
             const AssetBytes signoff = asset_block::find(b.data(), AssetId::signoff_text);
             set16(b, module_entry, unsigned(signoff.bytes - b.data()) + signoff.size - 1);
             set16(b, module_entry + 2, 1);
         },
         "both in the block and after it"},
    };
    const Block large = host::asset_block_of(with_large_module());
    for (const Case& c : far_cases) {
        SCOPED_TRACE(c.what);
        Block block = large;
        c.spoil(block);
        host::AssetSet assets;
        std::string error;
        EXPECT_FALSE(host::read_asset_block(block, assets, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = builtin_block();
        c.spoil(block);
        host::AssetSet assets;
        std::string error;
        EXPECT_FALSE(host::read_asset_block(block, assets, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(AssetFolder, EachAssetIsHeldToTheSizesTheProgramCanShow) {
    struct Case {
        AssetId id;
        size_t size;
        const char* refusal;  // null: shown
    } cases[] = {
        {AssetId::font8x8, 767, "the font must be 768 bytes"},
        {AssetId::font8x8, 0, "the font must be 768 bytes"},
        {AssetId::title_glyphs, 432, nullptr},
        {AssetId::title_glyphs, 433, "the title must be 336 bytes"},
        {AssetId::banner_bitmap, 0, "the banner must be 192 bytes"},
        {AssetId::banner_bitmap, 193, "the banner must be 192 bytes"},
        {AssetId::signoff_text, 1, nullptr},
    };
    for (const Case& c : cases) {
        host::AssetSet assets = host::builtin_assets();
        assets[size_t(c.id)].assign(c.size, uint8_t('A'));  // printable, as a closing text must be
        const std::string error = host::check_assets(assets);
        SCOPED_TRACE(std::to_string(int(c.id)) + " of " + std::to_string(c.size) + " bytes: " + error);
        if (c.refusal)
            EXPECT_EQ(error.find(c.refusal), 0u);
        else
            EXPECT_EQ(error, "");
    }
}

TEST(AssetFolder, APaletteIsSixBitEntriesOrNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> palette;
        bool shown;
    } cases[] = {
        {"absent: the program's own colours", {}, true},
        {"768 six-bit bytes", std::vector<uint8_t>(768, 63), true},
        {"one byte short", std::vector<uint8_t>(767, 0), false},
        {"a byte of seven bits", [] { std::vector<uint8_t> p(768, 0); p[700] = 64; return p; }(), false},
    };
    for (const Case& c : cases) {
        host::AssetSet assets = host::builtin_assets();
        assets[size_t(AssetId::palette)] = c.palette;
        std::string error = host::check_assets(assets);
        EXPECT_EQ(error.empty(), c.shown) << c.what << ": " << error;
        if (!c.shown) {
            EXPECT_NE(error.find("palette must be 768 bytes"), std::string::npos) << error;
        }
    }
}

// Assets from outside get the kit's checks: what the closing text sends to
// the terminal, and (below) the player's own verdict on the tune.
TEST(AssetBlockReader, RefusesAssetsTheKitWouldNotMake) {
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    std::string lines_26;
    for (int i = 0; i < 26; ++i) lines_26 += i ? "\r\nx" : "x";
    struct Case {
        const char* what;
        AssetId id;
        std::vector<uint8_t> bytes;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"escape sequences", AssetId::signoff_text, text("Hi \033]0;PWNED\007\033[2J"),
         "the closing text: line 1, column 4: byte 27 is not a printable character"},
        {"a lone line feed", AssetId::signoff_text, text("one\ntwo"), "line 1, column 4: byte 10"},
        {"26 lines", AssetId::signoff_text, text(lines_26), "more than 25 lines"},
        {"80 columns", AssetId::signoff_text, text(std::string(80, 'x')), "line 1 is longer than 79 characters"},
        {"25 lines of 79", AssetId::signoff_text, text(lines_26.substr(3) + std::string(78, 'x')), ""},
        {"code page 866 letters", AssetId::signoff_text, text("\x8F\xE0\xA8\xA2\xA5\xE2 \xFF"), ""},
        {"delete", AssetId::signoff_text, text("ab\x7F"), "line 1, column 3: byte 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::AssetSet assets = host::builtin_assets();
        assets[size_t(c.id)] = c.bytes;
        host::AssetSet read;
        std::string error;
        EXPECT_EQ(host::read_asset_block(host::asset_block_of(assets), read, error), *c.error == 0);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(AssetBlockReader, TheTuneIsLoadedByThePlayerFirst) {
    host::AssetSet assets = host::builtin_assets();
    EXPECT_EQ(host::check_block_tune(host::asset_block_of(assets)), "");
    EXPECT_EQ(host::check_block_tune({}), "") << "no block: the built-in assets";
    assets[size_t(AssetId::module)] = std::vector<uint8_t>(3000, 0x5A);  // random bytes: a silent show otherwise
    EXPECT_EQ(host::check_block_tune(host::asset_block_of(assets)),
              "the tune: the player refuses it: not a module this player plays: its signature gives no channel "
              "count from 1 to 8");
}

// A folder's assets are files: a FIFO in it is refused, not waited on.
TEST(AssetFolder, AFifoIsRefusedAtOnce) {
    TemporaryDirectory scratch{"vumintro-assets-test"};
    const std::filesystem::path& dir = scratch.path();
    const host::AssetSet builtin = host::builtin_assets();
    for (size_t i = 0; i < builtin.size(); ++i)
        std::ofstream(dir / asset_rules::rules[i].file, std::ios::binary)
            .write(reinterpret_cast<const char*>(builtin[i].data()), std::streamsize(builtin[i].size()));
    host::AssetSet assets;
    std::string error;
    ASSERT_TRUE(host::read_asset_folder(dir.string(), assets, error)) << error;
    std::filesystem::remove(dir / "crawl.txt");
    ASSERT_EQ(mkfifo((dir / "crawl.txt").c_str(), 0600), 0);
    EXPECT_FALSE(host::read_asset_folder(dir.string(), assets, error));
    EXPECT_EQ(error, "assets in " + dir.string() + ": cannot read " + (dir / "crawl.txt").string() +
                         ": a FIFO, not a file");
}

// Every input of the hosts is a regular file: anything else is refused at
// once with what it is, never opened to wait on (a FIFO without a writer).
TEST(ReadFileBytes, OnlyRegularFilesAreRead) {
    TemporaryDirectory scratch{"vumintro-input-test"};
    const std::filesystem::path& dir = scratch.path();
    std::ofstream(dir / "small.txt") << "small";
    std::ofstream(dir / "large.bin") << std::string(1025, 'x');
    std::filesystem::create_symlink("small.txt", dir / "link.txt");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;  // empty: read
    } cases[] = {
        {(dir / "small.txt").string(), ""},
        {(dir / "link.txt").string(), ""},  // a link to a file is followed, on the user's word
        {(dir / "pipe").string(), "cannot read " + (dir / "pipe").string() + ": a FIFO, not a file"},
        {"/dev/zero", "cannot read /dev/zero: a device, not a file"},
        {dir.string(), "cannot read " + dir.string() + ": a folder, not a file"},
        {(dir / "large.bin").string(), (dir / "large.bin").string() + " is larger than 1024 bytes"},
        {(dir / "none").string(), "cannot read " + (dir / "none").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(host::read_file_bytes(c.path, bytes, error, 1024), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.error.empty() ? "small" : "");
    }
}

}  // namespace
