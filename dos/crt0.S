// Start of a .COM program: DOS loads the image at CS:0100h with
// CS = DS = ES = SS = the program segment prefix and gives the process all
// free memory. The file is the linked image followed by the program's
// asset block (pc/asset_block.h). An .EXE starts the same way (its header
// sets CS = SS = the PSP and IP = 100h) and loads the far module from the
// segment after the program's 64 KB on. This code moves the block above
// the stacks, moves the stack to the end of the image, clears the
// zero-initialised data, shrinks the process's block to the image and its
// assets (and the far module) so that the rest of memory stays free for
// memory blocks, and runs program_main; if that returns, the process ends
// with return code 0.
#define STACK_PATTERN 0xA5
#define BLOCK_SIZE_FIELD 4
#define FAR_MODULE_FIELD 6
#define FAR_MODULE_PARAGRAPH 0x1000
    .code16
    .section .text.crt0, "ax", @progbits
    .globl _start
_start:
    jmp 1f
    // At 102h, for the tool that puts new assets behind a released image:
    // where the asset block lies while the program runs.
    .word __image_end
1:  cli
    // The block may overlap its new place, so it is moved last byte first.
    // Interrupts stay off: DOS's stack at the top of the segment may lie
    // under the block's new place.
    movw (__file_end + BLOCK_SIZE_FIELD), %cx
    movw $__file_end - 1, %si
    addw %cx, %si
    movw $__image_end - 1, %di
    addw %cx, %di
    std
    rep movsb
    cld
    movl $__stack_top, %esp
    sti
    cld
    // Zero-initialised data, byte by byte (ES = DS = the image).
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    // Both stacks get a known pattern, so a benchmark build can tell how
    // deep they were used. Nothing is on the stack yet.
    movw $__stack_start, %di
    movw $__image_end, %cx
    subw %di, %cx
    movb $STACK_PATTERN, %al
    rep stosb
    // DOS 4Ah: resize the block at ES (the PSP) to the image and its
    // assets, in paragraphs; with a far module, up to the module's end
    // (the program gives it back once it has written it out).
    movzwl (__image_end + BLOCK_SIZE_FIELD), %ebx
    addl $__image_end + 15, %ebx
    movl (__image_end + FAR_MODULE_FIELD), %ecx
    testl %ecx, %ecx
    jz 2f
    leal FAR_MODULE_PARAGRAPH * 16 + 15(%ecx), %ebx
2:  shrl $4, %ebx
    movb $0x4A, %ah
    int $0x21
    calll _Z12program_mainv     // void program_main()
    movw $0x4C00, %ax
    int $0x21

    .section .stack, "aw", @nobits
    .balign 16
    .globl main_stack_bottom
main_stack_bottom:
    .space MAIN_STACK_SIZE
    .globl main_stack_top
main_stack_top:
__stack_top:

    .section .note.GNU-stack, "", @progbits
