// The checker's video hook and its call of DOS EXEC.
//
// video_hook sits on interrupt 10h while the child runs:
//   AH=0Eh (teletype): the character in AL is appended to teletype_log;
//   AH=00h with AL=03h (back to text mode) while the BIOS says mode 13h:
//     the 64000 bytes of A000h are copied to the block frame_block first,
//     and the DAC's 768 components, read back through its ports, after
//     them, so the last picture the child showed and its colours are kept;
// then it goes on to the previous owner of the vector.
#define TELETYPE_LOG_SIZE 4096
    .code16
    .section .text.checker_hooks, "ax", @progbits

    .globl video_hook
video_hook:
    cmpb $0x0E, %ah
    je 1f
    cmpw $0x0003, %ax
    je 2f
    ljmp *%cs:previous_video_vector
1:
    pushw %bx
    movw %cs:teletype_length, %bx
    cmpw $TELETYPE_LOG_SIZE, %bx
    jae 3f
    movb %al, %cs:teletype_log(%bx)
    incw %cs:teletype_length
3:
    popw %bx
    ljmp *%cs:previous_video_vector
2:
    pushw %ds
    pushw %es
    pushw %si
    pushw %di
    pushw %cx
    pushw %dx
    pushw %ax
    movw $0x0040, %ax
    movw %ax, %ds
    cmpb $0x13, 0x49            // BIOS data: current video mode
    jne 4f
    movw %cs:frame_block, %ax
    testw %ax, %ax
    jz 4f
    movw %ax, %es
    movw $0xA000, %ax
    movw %ax, %ds
    xorw %si, %si
    xorw %di, %di
    movw $32000, %cx
    cld
    rep movsw
    movw $0x3C7, %dx            // DAC read index: from entry 0
    xorb %al, %al
    outb %al, %dx
    movw $0x3C9, %dx            // DAC data: red, green, blue of each entry in turn
    movw $768, %cx
    rep insb
    incw %cs:frames_kept
4:
    popw %ax
    popw %dx
    popw %cx
    popw %di
    popw %si
    popw %es
    popw %ds
    ljmp *%cs:previous_video_vector

// u16 exec_program(const char* name, ExecBlock* block), arguments on the stack:
// DOS 4B00h with DS:DX = name and ES:BX = block; returns AX (the error
// code when carry is set, else 0). DOS may change every register, so the
// stack and the segment registers are put back from CS.
    .globl exec_program
exec_program:
    pushal
    movw %sp, %cs:saved_sp
    movw %ss, %cs:saved_ss
    movl 36(%esp), %edx         // name, above the 32 bytes of pushal and the return address
    movl 40(%esp), %ebx         // block
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:saved_ss, %ss
    movw %cs:saved_sp, %sp
    sti
    movw %cs, %bx
    movw %bx, %ds
    movw %bx, %es
    cld
    jc 5f
    xorw %ax, %ax
5:
    movw %ax, exec_result
    popal
    movzwl exec_result, %eax
    retl

    .section .data.checker_hooks, "aw", @progbits
    .globl previous_video_vector, frame_block, teletype_length, frames_kept
previous_video_vector:
    .long 0
frame_block:
    .word 0
teletype_length:
    .word 0
frames_kept:
    .word 0
saved_sp:
    .word 0
saved_ss:
    .word 0
exec_result:
    .word 0

    .section .bss.checker_hooks, "aw", @nobits
    .globl teletype_log
teletype_log:
    .space TELETYPE_LOG_SIZE

    .section .note.GNU-stack, "", @progbits
