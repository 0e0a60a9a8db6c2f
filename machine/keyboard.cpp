#include "machine/keyboard.h"

namespace machine {

u8 KeyboardController::read(u16 port) {
    if (port == keyboard_controller::status) return status_;
    status_ &= u8(~output_full);
    return data_;
}

void KeyboardController::deliver(u8 scancode) {
    data_ = scancode;
    status_ |= output_full;
}

void KeyboardController::before_program_read() {
    ++reads_;
    if (hook_) hook_(reads_);
}

namespace bios_keyboard {
namespace {
constexpr u32 shift_flags = 0x417;
constexpr u32 head = 0x41A;
constexpr u32 tail = 0x41C;
constexpr u16 buffer_start = 0x1E;  // offsets in the BIOS data segment
constexpr u16 buffer_end = 0x3E;
constexpr u8 right_shift = 0x01, left_shift = 0x02;
constexpr u8 left_shift_code = 0x2A, right_shift_code = 0x36;
constexpr u8 break_bit = 0x80;
constexpr u8 function_keys_first = 0x3B, function_keys_last = 0x44;
constexpr u8 cursor_keys_first = 0x47, cursor_keys_last = 0x53;

// ASCII of the make codes 00h..39h without and with Shift; 0 = no character.
constexpr char plain[] =
    "\0\x1B" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
constexpr char shifted[] =
    "\0\x1B" "!@#$%^&*()_+\b\t" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";
constexpr u8 table_size = sizeof(plain) - 1;
static_assert(sizeof(plain) == sizeof(shifted) && table_size == 0x3A);

u16 word_at(const u8* memory, u32 address) { return u16(memory[address] | memory[address + 1] << 8); }
void set_word(u8* memory, u32 address, u16 value) {
    memory[address] = u8(value);
    memory[address + 1] = u8(value >> 8);
}
u16 advance(u16 offset) { return offset + 2 == buffer_end ? buffer_start : u16(offset + 2); }

void track_shift(u8* memory, u8 scancode) {
    u8 code = scancode & u8(~break_bit);
    u8 bit = code == left_shift_code ? left_shift : code == right_shift_code ? right_shift : 0;
    if (bit == 0) return;
    if (scancode & break_bit)
        memory[shift_flags] &= u8(~bit);
    else
        memory[shift_flags] |= bit;
}

// The scan/ASCII word of a make code; 0 for keys the buffer does not take.
u16 key_word(const u8* memory, u8 code) {
    bool shift = memory[shift_flags] & (left_shift | right_shift);
    if (code < table_size) {
        u8 ascii = u8(shift ? shifted[code] : plain[code]);
        return ascii == 0 ? 0 : u16(code << 8 | ascii);
    }
    bool extended = (code >= function_keys_first && code <= function_keys_last) ||
                    (code >= cursor_keys_first && code <= cursor_keys_last);
    return extended ? u16(code << 8) : 0;
}
}  // namespace

void reset(u8* memory) {
    set_word(memory, head, buffer_start);
    set_word(memory, tail, buffer_start);
    memory[shift_flags] = 0;
}

void take_scancode(u8* memory, u8 scancode) {
    track_shift(memory, scancode);
    if (scancode & break_bit) return;
    u16 word = key_word(memory, scancode);
    if (word == 0) return;
    u16 t = word_at(memory, tail);
    if (advance(t) == word_at(memory, head)) return;  // full: the key is lost
    set_word(memory, 0x400 + t, word);
    set_word(memory, tail, advance(t));
}

bool key_waiting(const u8* memory) { return word_at(memory, head) != word_at(memory, tail); }

u16 read_key(u8* memory) {
    if (!key_waiting(memory)) return 0;
    u16 h = word_at(memory, head);
    u16 word = word_at(memory, 0x400 + h);
    set_word(memory, head, advance(h));
    return word;
}

}  // namespace bios_keyboard
}  // namespace machine
