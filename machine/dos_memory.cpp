#include "machine/dos_memory.h"

#include <string.h>

namespace machine {
namespace {
constexpr u8 arena_more = 'M';
constexpr u8 arena_last = 'Z';
constexpr u16 free_owner = 0;
constexpr u16 system_owner = 8;  // DOS marks its own blocks with owner 8

u32 address(u16 segment) { return u32(segment) << 4; }
}  // namespace

DosMemory::Arena DosMemory::arena(u16 mcb) const {
    const u8* p = memory_ + address(mcb);
    return Arena{p[0], u16(p[1] | p[2] << 8), u16(p[3] | p[4] << 8)};
}

void DosMemory::write_arena(u16 mcb, const Arena& a) {
    forget_reaches();
    u8* p = memory_ + address(mcb);
    p[0] = a.type;
    p[1] = u8(a.owner);
    p[2] = u8(a.owner >> 8);
    p[3] = u8(a.size);
    p[4] = u8(a.size >> 8);
}

bool DosMemory::valid(u16 mcb) const {
    u8 type = memory_[address(mcb)];
    return type == arena_more || type == arena_last;
}

// Segment of the header after `mcb`; 0 when `mcb` is the last one or the
// chain runs past the top of memory (a damaged chain ends the walk).
u16 DosMemory::next(u16 mcb) const {
    Arena a = arena(mcb);
    if (a.type != arena_more) return 0;
    u32 n = u32(mcb) + a.size + 1;
    if (n >= top_ || !valid(u16(n))) return 0;
    return u16(n);
}

u16 DosMemory::find(u16 mcb) const {
    for (u16 m = first_; m != 0; m = next(m))
        if (m == mcb) return m;
    return 0;
}

void DosMemory::format(u16 first, u16 program, u16 program_paragraphs, u16 top) {
    last_refusal_ = MemoryRefusal{};
    first_ = first;
    top_ = top;
    memset(memory_ + address(first), 0, 16);
    write_arena(first, Arena{arena_more, system_owner, u16(program - first - 1)});
    memcpy(memory_ + address(first) + 8, "SC", 2);
    u32 program_end = u32(program) + 1 + program_paragraphs;
    bool room_after = program_end + 1 < top;
    memset(memory_ + address(program), 0, 16);
    u16 size = room_after ? program_paragraphs : u16(top - program - 1);
    write_arena(program, Arena{room_after ? arena_more : arena_last, u16(program + 1), size});
    memcpy(memory_ + address(program) + 8, "VUMINTRO", 8);
    if (!room_after) return;
    memset(memory_ + address(u16(program_end)), 0, 16);
    write_arena(u16(program_end), Arena{arena_last, free_owner, u16(top - program_end - 1)});
}

// DOS joins a free block with the free blocks that follow it whenever a
// walk passes it; the joined headers simply vanish into the block.
void DosMemory::merge_free_after(u16 mcb) {
    for (;;) {
        u16 n = next(mcb);
        if (n == 0 || arena(n).owner != free_owner) return;
        Arena a = arena(mcb);
        Arena b = arena(n);
        write_arena(mcb, Arena{b.type, a.owner, u16(a.size + b.size + 1)});
    }
}

// Cuts `mcb` to `paragraphs`; the rest becomes a free block of its own.
void DosMemory::split(u16 mcb, u16 paragraphs) {
    Arena a = arena(mcb);
    if (a.size <= paragraphs) return;
    u16 rest = u16(mcb + paragraphs + 1);
    memset(memory_ + address(rest), 0, 16);
    write_arena(rest, Arena{a.type, free_owner, u16(a.size - paragraphs - 1)});
    write_arena(mcb, Arena{arena_more, a.owner, paragraphs});
}

u16 DosMemory::largest_free() {
    u16 largest = 0;
    for (u16 m = first_; m != 0; m = next(m)) {
        if (arena(m).owner != free_owner) continue;
        merge_free_after(m);
        if (arena(m).size > largest) largest = arena(m).size;
    }
    return largest;
}

MemoryResult DosMemory::allocate(u16 paragraphs, u16 owner) {
    if (!valid(first_)) return MemoryResult{dos_error::arena_trashed, 0, true};
    for (u16 m = first_; m != 0; m = next(m)) {
        if (arena(m).owner != free_owner) continue;
        merge_free_after(m);
        if (arena(m).size < paragraphs) continue;
        split(m, paragraphs);
        Arena a = arena(m);
        write_arena(m, Arena{a.type, owner, a.size});
        return MemoryResult{u16(m + 1), 0, false};
    }
    last_refusal_ = MemoryRefusal{paragraphs, largest_free()};
    return MemoryResult{dos_error::not_enough_memory, last_refusal_.largest_free, true};
}

MemoryResult DosMemory::release(u16 segment) {
    u16 mcb = u16(segment - 1);
    if (segment == 0 || find(mcb) == 0) return MemoryResult{dos_error::invalid_block, 0, true};
    Arena a = arena(mcb);
    write_arena(mcb, Arena{a.type, free_owner, a.size});
    return MemoryResult{segment, 0, false};
}

MemoryResult DosMemory::resize(u16 segment, u16 paragraphs) {
    u16 mcb = u16(segment - 1);
    if (segment == 0 || find(mcb) == 0) return MemoryResult{dos_error::invalid_block, 0, true};
    Arena a = arena(mcb);
    if (paragraphs > a.size) {
        u16 n = next(mcb);
        if (n != 0 && arena(n).owner == free_owner) {
            merge_free_after(n);
            Arena b = arena(n);
            u32 joined = u32(a.size) + b.size + 1;
            if (joined >= paragraphs) {
                write_arena(mcb, Arena{b.type, a.owner, u16(joined)});
                split(mcb, paragraphs);
                return MemoryResult{segment, 0, false};
            }
            return MemoryResult{dos_error::not_enough_memory, u16(joined), true};
        }
        return MemoryResult{dos_error::not_enough_memory, a.size, true};
    }
    split(mcb, paragraphs);
    u16 n = next(mcb);
    if (n != 0 && arena(n).owner == free_owner) merge_free_after(n);
    return MemoryResult{segment, 0, false};
}

u32 DosMemory::reach(u16 segment) const {
    KnownReach& known = reach_cache_[segment % reach_cache_size];
    if (known.generation != reach_generation_ || known.segment != segment)
        known = KnownReach{segment, walk_for_reach(segment), reach_generation_};
    return known.bytes;
}

u32 DosMemory::walk_for_reach(u16 segment) const {
    for (u16 m = first_; m != 0; m = next(m)) {
        Arena a = arena(m);
        u32 start = u32(m) + 1;
        u32 end = start + a.size;
        if (segment < start || segment >= end) continue;
        if (a.owner == free_owner) return 0;
        u32 bytes = (end - segment) << 4;
        return bytes > 0x10000 ? 0x10000 : bytes;
    }
    return 0;
}

}  // namespace machine
