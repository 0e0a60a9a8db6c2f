// Far windows on the software PC: a window is a pointer into the machine's
// 1 MB memory plus the number of bytes the program may reach from there
// (the rest of the memory block, 64 KB of video memory, the vector table).
// Every access is checked against that limit, so a read or write outside a
// block stops the run with a report instead of corrupting memory.
#pragma once
#include <string.h>

#include "pc/types.h"

namespace pc {

struct FarWindowState {
    u8* base = nullptr;
    // Bytes reachable from offset 0; 0 = nothing. Wider than any access the
    // program makes, so that a 16- or 32-bit store through the window cannot
    // alias it and the compiler keeps base and limit in registers.
    unsigned long long limit = 0;
    u16 segment = 0;
};

// Implemented by the machine: where a segment lies and how far it reaches.
void resolve_far_window(u16 segment, FarWindowState& state);
[[noreturn]] void far_window_fault(const FarWindowState& state, u32 offset, u32 size);

// Unaligned forms of the access types: plain typedefs, since clang ignores
// the alignment attribute on an alias template.
typedef u16 unaligned_u16 __attribute__((aligned(1)));
typedef u32 unaligned_u32 __attribute__((aligned(1)));
template <typename T>
struct UnalignedOf;
template <>
struct UnalignedOf<u16> {
    using type = unaligned_u16;
};
template <>
struct UnalignedOf<u32> {
    using type = unaligned_u32;
};

class FarWindow {
public:
    void set(u16 segment) { resolve_far_window(segment, state); }

    template <u16 displacement = 0>
    u8 read8(u16 offset) const {
        offset = static_cast<u16>(offset + displacement);
        check(offset, 1);
        return state.base[offset];
    }
    template <u16 displacement = 0>
    void write8(u16 offset, u8 value) {
        offset = static_cast<u16>(offset + displacement);
        check(offset, 1);
        state.base[offset] = value;
    }
    template <u16 displacement = 0>
    u16 read8_pair(u16 first, u16 second) const {
        return static_cast<u16>(read8(static_cast<u16>(first + displacement)) |
                                read8(static_cast<u16>(second + displacement)) << 8);
    }
    template <u16 displacement = 0>
    u16 read16(u16 offset) const { return load<u16>(static_cast<u16>(offset + displacement)); }
    template <u16 displacement = 0>
    void write16(u16 offset, u16 value) { store(static_cast<u16>(offset + displacement), value); }
    template <u16 displacement = 0>
    u32 read32(u16 offset) const { return load<u32>(static_cast<u16>(offset + displacement)); }
    template <u16 displacement = 0>
    void write32(u16 offset, u32 value) { store(static_cast<u16>(offset + displacement), value); }

    void fill32(u16 offset, u32 value, u16 count) {
        check(offset, 4ull * count);
        u8* to = state.base + offset;
        if (value == (value & 0xFF) * 0x01010101u) {  // silence and zero, say
            memset(to, static_cast<int>(value & 0xFF), 4u * count);
            return;
        }
        for (u16 i = 0; i < count; ++i) memcpy(to + 4u * i, &value, 4);
    }
    void fill8(u16 offset, u8 value, u16 count) {
        check(offset, count);
        memset(state.base + offset, value, count);
    }
    void read_bytes(u16 offset, void* destination, u16 count) const {
        check(offset, count);
        memcpy(destination, state.base + offset, count);
    }
    void write_bytes(u16 offset, const void* source, u16 count) {
        check(offset, count);
        memcpy(state.base + offset, source, count);
    }

    // The bytes the window reaches from `offset` without passing offset
    // FFFFh, where a 16-bit offset would wrap: 0 when `offset` lies
    // outside the block.
    u32 room(u16 offset) const {
        unsigned long long reach = state.limit < 0x10000 ? state.limit : 0x10000;
        return offset < reach ? static_cast<u32>(reach - offset) : 0;
    }
    // `count` bytes from `offset` on as plain memory, checked once for all
    // of them; the caller has made sure with room() that they lie inside.
    u8* stretch(u16 offset, u32 count) {
        check(offset, count);
        return state.base + offset;
    }

    FarWindowState state;

private:
    template <u16 piece>
    friend void far_move32(u16 from, u16 to, u16 count);
    // Written so that a loop hoists everything but one compare of the offset.
    void check(unsigned long long offset, unsigned long long size) const {
        if (size > state.limit || offset > state.limit - size)
            far_window_fault(state, static_cast<u32>(offset), static_cast<u32>(size));
    }
    // Unaligned, but typed: unlike memcpy, a store of this type cannot
    // alias the window's own state.
    template <typename T>
    using Unaligned = typename UnalignedOf<T>::type;

    template <typename T>
    T load(u16 offset) const {
        check(offset, sizeof(T));
        return *reinterpret_cast<const Unaligned<T>*>(state.base + offset);
    }
    template <typename T>
    void store(u16 offset, T value) {
        check(offset, sizeof(T));
        *reinterpret_cast<Unaligned<T>*>(state.base + offset) = value;
    }
};

extern FarWindow far_a;
extern FarWindow far_b;

// The host multiplies side by side in vector registers, faster than it
// looks bytes up one at a time, so the machine says no unless it is set up
// to stand in for a 386 (machine::MachineConfig).
bool look_ups_beat_multiplies();
// It clamps sixteen values to a byte's range at once, too; a machine that
// stands in for a 386 takes the clip table.
bool look_ups_beat_clamping();
// The player's hot loops may run over stretches of its blocks as plain
// host memory (player/wide_loops.h), unless the machine stands in for a
// 386 or is set up to take the window forms (machine::MachineConfig).
bool wide_loops();

inline void far_fill_rows(u16 rows) {
    for (;; rows = static_cast<u16>(rows + 4)) {
        const u32 row = far_b.read32(rows);
        u16 list = fill_row_list(row);
        if (list == fill_rows_end) return;
        const u16 table = fill_row_table(row);
        for (;; list = static_cast<u16>(list + 4)) {
            const u32 run = far_b.read32(list);
            if (fill_run_value(run) == 0) break;
            const u16 at = far_b.read16(static_cast<u16>(table + 2 * fill_run_first(run)));
            const u16 end = far_b.read16(static_cast<u16>(table + 2 * fill_run_end(run)));
            far_a.fill8(at, fill_run_value(run), static_cast<u16>(end - at));
        }
    }
}

template <u16 piece>
inline void far_move32(u16 from, u16 to, u16 count) {
    static_assert(piece != 0);
    far_a.check(from, 4ull * count);
    far_b.check(to, 4ull * count);
    memmove(far_b.state.base + to, far_a.state.base + from, 4u * count);
    memset(far_a.state.base + from, 0, 4u * count);
}

}  // namespace pc
