/* Layout of a .COM program: one segment, the image at offset 100h after
   the program segment prefix. The file holds code and fixed data, then the
   asset block; the zero-initialised data and the stacks follow the image
   in memory, and the start-up code moves the asset block behind them. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.crt0))
        *(.text .text.*)
    }
    __code_end = .;
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __file_end = .;
    /* Constructors would need a runtime that this program does not have. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported: make globals constexpr or zero-initialised")
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    .stack (NOLOAD) : ALIGN(16) { __stack_start = .; *(.stack) }
    __image_end = .;
    ASSERT(__image_end <= 0x10000 - 32, "code, data and stack leave no room in the 64 KB segment for the asset block")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}
