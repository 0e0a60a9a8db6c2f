// Start-up, main sequence, frame loop and teardown.
// Everything here runs in the foreground. From sound_init on, the card's
// interrupt runs the mixer and the player tick by itself; this file shares
// only `playing` with it.
#include "frame/dos_services.h"
#include "frame/program.h"
#include "pc/ports.h"
#include "player/player.h"
#include "screen/crawl.h"
#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"
#include "screen/work_ahead.h"
#include "sound/sound.h"

namespace {

constexpr u16 command_tail_start = 0x81;
constexpr u16 psp_size = 0x100;
constexpr u8 blank = 0x20;
constexpr u8 carriage_return = 0x0D;

constexpr u8 timer_and_keyboard_lines = 0x03;  // IRQ 0 and IRQ 1

constexpr u8 video_mode_13h = 0x13;
constexpr u8 text_mode_3 = 0x03;

// The scratch file is "vum.mod" unless a file of that name is there
// already; then it gets a name DOS makes up in the current directory, so a
// file the run did not write is never truncated or deleted.
const char preferred_scratch_name[] = "vum.mod";
const char current_directory[] = ".\\";
constexpr u16 unique_name_room = 13;
char unique_scratch_name[sizeof current_directory + unique_name_room];
const char* scratch_file_name;

u16 argument_count;
u8 music_enabled;
u8 saved_pic_mask;
bool scratch_file_written;

u16 create_scratch_file() {
    scratch_file_name = preferred_scratch_name;
    NewFile file = file_create_new(preferred_scratch_name);
    if (!file.name_taken) return file.handle;
    __builtin_memcpy(unique_scratch_name, current_directory, sizeof current_directory);
    scratch_file_name = unique_scratch_name;
    return file_create_unique(unique_scratch_name);
}

// The far module goes out in pieces of 32 KB, each from a segment of its own.
constexpr u16 far_piece_bytes = 0x8000;

u32 far_module_size() { return asset_block::far_module_size(pc::asset_block()); }

void write_far_module(u16 handle, u32 size) {
    Block from = static_cast<Block>(pc::psp_segment() + asset_block::far_module_paragraph);
    for (; size > far_piece_bytes; size -= far_piece_bytes) {
        file_write_far(handle, from, 0, far_piece_bytes);
        from = static_cast<Block>(from + far_piece_bytes / 16);
    }
    file_write_far(handle, from, 0, static_cast<u16>(size));
}

// Writes the program's module to the scratch file: from the asset block,
// or, when it is too large for the program's segment, from the far module.
// A file that cannot be created leaves nothing to load back: the run then
// goes on without music.
bool write_scratch_module() {
    u16 handle = create_scratch_file();
    if (handle == 0) return false;
    if (far_module_size() != 0) {
        write_far_module(handle, far_module_size());
    } else {
        AssetBytes module = pc::asset(AssetId::module);
        file_write(handle, module.bytes, module.size);
    }
    file_close(handle);
    return true;
}

// Once the far module is in the scratch file (or not wanted), its memory
// goes back to DOS: the module's patterns and samples are loaded into it.
void give_back_far_module() {
    if (far_module_size() != 0) block_resize(pc::psp_segment(), pc::program_paragraphs());
}

// Steps 3 to 8 of the start: card, output, player, module.
void start_music() {
    if (!detect_card()) return;
    if (!sound_init()) return;
    music_enabled = 1;
    init_player();
    load_module(scratch_file_name);
    playing = 1;
}

void delete_scratch_file() {
    if (scratch_file_written) file_delete(scratch_file_name);
}

// The frame buffers could not be had: the card's handler must not stay
// installed in memory that DOS is about to reclaim, and the scratch file
// is not left behind.
[[noreturn]] void out_of_memory_exit() {
    if (music_enabled) sound_stop();
    delete_scratch_file();
    fatal_out_of_memory();
}

Block allocate_frame_buffer() {
    Block block = block_allocate(frame_buffer_paragraphs);
    if (block == 0) out_of_memory_exit();
    return block;
}

void set_up_screen() {
    back_buffer = allocate_frame_buffer();
    crawl_texture = allocate_frame_buffer();
    pc::bios_set_video_mode(video_mode_13h);
    pc::disable_interrupts();
    saved_pic_mask = pc::in8(pic::master_mask);
    pc::out8(pic::master_mask, saved_pic_mask | timer_and_keyboard_lines);
    pc::enable_interrupts();
    load_palette();
    init_stars();
    build_crawl_table();
    clear_buffer(crawl_texture);
    clear_buffer(back_buffer);
}

void run_frame_loop() {
    for (;;) {
        draw_stars();
        draw_crawl();
        draw_title_and_banner();
        wait_vertical_retrace_working_ahead();
        present_frame();
        if (pc::in8(keyboard_controller::data) == keyboard_controller::esc_make_code) return;
    }
}

void empty_keyboard_buffer() {
    while (pc::bios_key_waiting()) pc::bios_read_key();
}

void tear_down() {
    pc::disable_interrupts();
    pc::out8(pic::master_mask, saved_pic_mask);
    pc::enable_interrupts();
    if (music_enabled) {
        sound_stop();
        free_module();
    }
    delete_scratch_file();
    empty_keyboard_buffer();
    pc::bios_set_video_mode(text_mode_3);
    print_string(reinterpret_cast<const char*>(pc::asset(AssetId::signoff_text).bytes));
}

}  // namespace

u16 count_arguments(u16 psp) {
    pc::far_a.set(psp);
    u16 count = 1;
    bool in_word = false;
    for (u16 offset = command_tail_start; offset < psp_size; ++offset) {
        u8 c = pc::far_a.read8(offset);
        if (c == carriage_return) break;
        if (c == blank) {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++count;
        }
    }
    return count;
}

void program_main() {
    argument_count = count_arguments(pc::psp_segment());
    scratch_file_written = false;
    music_enabled = 0;
    if (argument_count <= 1) scratch_file_written = write_scratch_module();
    give_back_far_module();
    if (scratch_file_written) start_music();
    set_up_screen();
    run_frame_loop();
    tear_down();
    pc::dos_exit(0);
}
