// DOS's memory arena chain, kept where DOS keeps it: in the machine's
// memory, as 16-byte arena headers in front of every block. Each header
// holds its type ('M' more follow, 'Z' last), the owner's PSP segment
// (0 = free) and the block's size in paragraphs.
//
// Allocation walks the chain first-fit and merges runs of free blocks as it
// goes, as DOS does; freeing only marks a block free.
#pragma once
#include "pc/types.h"

namespace machine {

// Every block takes one paragraph more than it holds: its arena header.
constexpr u16 arena_header_paragraphs = 1;

// DOS error codes of the memory services.
namespace dos_error {
constexpr u16 invalid_function = 1;
constexpr u16 file_not_found = 2;
constexpr u16 path_not_found = 3;
constexpr u16 too_many_open_files = 4;
constexpr u16 access_denied = 5;
constexpr u16 invalid_handle = 6;
constexpr u16 arena_trashed = 7;
constexpr u16 not_enough_memory = 8;
constexpr u16 invalid_block = 9;
constexpr u16 invalid_access_code = 12;
constexpr u16 seek_error = 25;
constexpr u16 file_exists = 80;
}  // namespace dos_error

// An allocation DOS refused: the paragraphs asked for and the largest
// free block at the time (asked 0: none was refused).
struct MemoryRefusal {
    u16 asked = 0;
    u16 largest_free = 0;
};

// A memory service's registers as DOS leaves them: AX (segment or error),
// BX (largest free block on refusal) and the carry flag.
struct MemoryResult {
    u16 ax = 0;
    u16 bx = 0;
    bool carry = false;
};

class DosMemory {
public:
    // Binds the chain to `memory` (the machine's 1 MB). Nothing is written.
    explicit DosMemory(u8* memory) : memory_(memory) {}

    // Writes a fresh chain: a system block from `first` up to `program`,
    // the program's block (its MCB at `program`, owned by program + 1) of
    // `program_paragraphs`, and one free block up to segment `top`.
    void format(u16 first, u16 program, u16 program_paragraphs, u16 top);

    // int 21h 48h for `owner`: first fit; on refusal AX=8, BX=largest free.
    MemoryResult allocate(u16 paragraphs, u16 owner);
    // int 21h 49h: the block whose contents start at `segment` becomes free.
    MemoryResult release(u16 segment);
    // int 21h 4Ah: grows (into following free blocks) or shrinks a block.
    MemoryResult resize(u16 segment, u16 paragraphs);

    // Bytes reachable from `segment` up to the end of the allocated block
    // holding it, at most 65536; 0 when it lies in no allocated block.
    // Every far window asks this, so the last answers are kept until an
    // arena header changes.
    u32 reach(u16 segment) const;
    // Forgets the kept answers: for writes into memory that may have hit an
    // arena header (a DOS read into a block, say).
    void forget_reaches() const { ++reach_generation_; }
    // Size of the largest free block (after merging free neighbours).
    u16 largest_free();
    // The last refusal of allocate(): for the host to say how much was missing.
    MemoryRefusal last_refusal() const { return last_refusal_; }

private:
    struct Arena {
        u8 type;
        u16 owner;
        u16 size;
    };
    Arena arena(u16 mcb) const;
    void write_arena(u16 mcb, const Arena& a);
    bool valid(u16 mcb) const;
    u16 next(u16 mcb) const;
    u16 find(u16 mcb) const;  // mcb if it is in the chain, else 0
    void merge_free_after(u16 mcb);
    void split(u16 mcb, u16 paragraphs);

    // The kept answers, one place per segment's low bits; an answer counts
    // only in the generation it was found in.
    struct KnownReach {
        u16 segment;
        u32 bytes;
        unsigned long long generation;
    };
    static constexpr int reach_cache_size = 64;
    u32 walk_for_reach(u16 segment) const;

    u8* memory_;
    mutable KnownReach reach_cache_[reach_cache_size] = {};
    mutable unsigned long long reach_generation_ = 1;
    u16 first_ = 0;
    u16 top_ = 0;
    MemoryRefusal last_refusal_;
};

}  // namespace machine
