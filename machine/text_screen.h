// The colour text screen of mode 03h: 80x25 cells of character and
// attribute at B800h in the machine's memory, and the BIOS teletype that
// writes to it. The cursor lives where the BIOS keeps it, in the BIOS data
// area (column at 0450h, row at 0451h, for page 0).
#pragma once
#include <string>

#include "pc/types.h"

namespace machine {

class TextScreen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    static constexpr u32 base = 0xB8000;
    static constexpr u8 default_attribute = 0x07;

    // Binds the screen to the machine's 1 MB memory.
    explicit TextScreen(u8* memory) : memory_(memory) {}

    // Blank cells in the default attribute, cursor at the top left.
    void clear();
    // BIOS teletype: CR to column 0, LF one row down (scrolling at the
    // bottom), BS one column left, bell ignored, any other byte written at
    // the cursor, which then advances and wraps to the next row.
    void teletype(u8 character);
    // Row `row`'s characters without trailing blanks.
    std::string line(int row) const;
    int cursor_row() const;
    int cursor_column() const;

private:
    void set_cursor(int row, int column);
    void line_feed();
    u8* cell(int row, int column) const { return memory_ + base + 2 * (row * columns + column); }

    u8* memory_;
};

}  // namespace machine
