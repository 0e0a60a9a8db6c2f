#include "machine/text_screen.h"

#include <string.h>

namespace machine {
namespace {
constexpr u32 cursor_column_address = 0x450;
constexpr u32 cursor_row_address = 0x451;
constexpr u8 carriage_return = 0x0D, line_feed_code = 0x0A, backspace = 0x08, bell = 0x07;
}  // namespace

int TextScreen::cursor_row() const { return memory_[cursor_row_address]; }
int TextScreen::cursor_column() const { return memory_[cursor_column_address]; }

void TextScreen::set_cursor(int row, int column) {
    memory_[cursor_row_address] = u8(row);
    memory_[cursor_column_address] = u8(column);
}

void TextScreen::clear() {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            cell(r, c)[0] = ' ';
            cell(r, c)[1] = default_attribute;
        }
    set_cursor(0, 0);
}

void TextScreen::line_feed() {
    int row = cursor_row();
    if (row + 1 < rows) {
        set_cursor(row + 1, cursor_column());
        return;
    }
    memmove(cell(0, 0), cell(1, 0), 2 * columns * (rows - 1));
    for (int c = 0; c < columns; ++c) {
        cell(rows - 1, c)[0] = ' ';
        cell(rows - 1, c)[1] = default_attribute;
    }
}

void TextScreen::teletype(u8 character) {
    int row = cursor_row(), column = cursor_column();
    if (row >= rows || column >= columns) set_cursor(row = rows - 1, column = 0);
    switch (character) {
    case carriage_return: set_cursor(row, 0); return;
    case line_feed_code: line_feed(); return;
    case backspace: set_cursor(row, column > 0 ? column - 1 : 0); return;
    case bell: return;
    default: break;
    }
    cell(row, column)[0] = character;
    if (column + 1 < columns) {
        set_cursor(row, column + 1);
        return;
    }
    set_cursor(row, 0);
    line_feed();
}

std::string TextScreen::line(int row) const {
    std::string text;
    for (int c = 0; c < columns; ++c) text += char(cell(row, c)[0]);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace machine
