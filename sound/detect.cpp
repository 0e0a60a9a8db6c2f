// Card detection: the port scan and the interrupt probe.
// The probe handlers run as interrupts; they touch only sound_output.irq,
// the card's acknowledge port and the master 8259.
#include "pc/card_registers.h"
#include "pc/sound_output.h"
#include "sound/dsp.h"
#include "sound/sound.h"

namespace {

constexpr u16 first_port = 0x210;
constexpr u16 port_limit = 0x260;
constexpr u16 port_step = 0x10;
constexpr u32 probe_polls = 65536;

constexpr int probe_lines = 4;
constexpr u8 probe_line[probe_lines] = {2, 3, 5, 7};
constexpr u8 probed_mask_bits = 0xAC;  // lines 2, 3, 5 and 7
static_assert((1 << 2 | 1 << 3 | 1 << 5 | 1 << 7) == probed_mask_bits);
constexpr u16 vector_table_segment = 0;
constexpr u16 vector_size = 4;

u16 vector_offset(u8 line) {
    return static_cast<u16>((pic::master_vector_base + line) * vector_size);
}

// Stores its line as the card's and acknowledges card and master 8259.
// One instance per probed line; they differ only in the number stored.
template <u8 line>
void probe_handler() {
    sound_output.irq = line;
    pc::in8(static_cast<u16>(sound_output.base_port + sb::dsp_read_status));
    pc::out8(pic::master_command, pic::end_of_interrupt);
}

constexpr pc::InterruptHandler probe_handlers[probe_lines] = {
    probe_handler<2>, probe_handler<3>, probe_handler<5>, probe_handler<7>};

pc::FarAddress read_vector(u8 line) {
    pc::far_a.set(vector_table_segment);
    u16 at = vector_offset(line);
    return pc::FarAddress{pc::far_a.read16(at), pc::far_a.read16(static_cast<u16>(at + 2))};
}

void write_vector(u8 line, pc::FarAddress address) {
    pc::far_a.set(vector_table_segment);
    u16 at = vector_offset(line);
    pc::far_a.write16(at, address.offset);
    pc::far_a.write16(static_cast<u16>(at + 2), address.segment);
}

bool scan_ports() {
    for (sound_output.base_port = first_port; sound_output.base_port < port_limit;
         sound_output.base_port = static_cast<u16>(sound_output.base_port + port_step))
        if (dsp_reset()) return true;
    return false;
}

// The handlers store the line from interrupt context: every poll reads memory.
u16 poll_irq() {
    volatile u16* irq = &sound_output.irq;
    for (u32 i = 0; i < probe_polls; ++i)
        if (*irq != 0) break;
    return *irq;
}

// Returns the master mask as it was before the probe.
u8 install_probe(pc::FarAddress saved[probe_lines]) {
    for (int i = 0; i < probe_lines; ++i) saved[i] = read_vector(probe_line[i]);
    u8 saved_mask = pc::in8(pic::master_mask);
    pc::out8(pic::master_mask, saved_mask | probed_mask_bits);
    for (int i = 0; i < probe_lines; ++i)
        write_vector(probe_line[i], pc::interrupt_entry(probe_handlers[i]));
    pc::out8(pic::master_mask, saved_mask & static_cast<u8>(~probed_mask_bits));
    return saved_mask;
}

void remove_probe(const pc::FarAddress saved[probe_lines], u8 saved_mask) {
    pc::out8(pic::master_mask, saved_mask | probed_mask_bits);
    for (int i = probe_lines - 1; i >= 0; --i) write_vector(probe_line[i], saved[i]);
}

}  // namespace

bool detect_card() {
    if (!scan_ports()) return false;
    sound_output.irq = 0;

    pc::FarAddress saved[probe_lines];
    pc::disable_interrupts();
    u8 saved_mask = install_probe(saved);
    pc::enable_interrupts();

    dsp_write(sb::cmd_raise_8bit_irq);
    u16 irq = poll_irq();

    pc::disable_interrupts();
    remove_probe(saved, saved_mask);
    pc::enable_interrupts();
    pc::out8(pic::master_mask, saved_mask);
    return irq != 0;
}
