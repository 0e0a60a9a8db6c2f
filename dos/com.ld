/* Layout of a .COM program: one segment, the image at offset 100h after
   the program segment prefix. The file holds code and fixed data; the
   zero-initialised data and the stacks follow it in memory. */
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
    __image_paragraphs = (__image_end + 15) / 16;
    ASSERT(__image_end <= 0x10000, "code, data and stack pass the 64 KB segment")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}
