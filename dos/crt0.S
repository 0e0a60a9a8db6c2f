// Start of a .COM program: DOS loads the image at CS:0100h with
// CS = DS = ES = SS = the program segment prefix and gives the process all
// free memory. This code moves the stack to the end of the image, clears
// the zero-initialised data, shrinks the process's block to the image so
// that the rest of memory stays free for memory blocks, and runs
// program_main; if that returns, the process ends with return code 0.
#define STACK_PATTERN 0xA5
    .code16
    .section .text.crt0, "ax", @progbits
    .globl _start
_start:
    cli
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
    // DOS 4Ah: resize the block at ES (the PSP) to the image, in paragraphs.
    movw $__image_paragraphs, %bx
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
