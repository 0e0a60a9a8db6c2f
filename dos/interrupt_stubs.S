// Interrupt entries: eight small stubs, one per handler slot, and the
// common path they share. A stub runs with interrupts disabled (the CPU
// cleared IF on entry), so the scratch words below cannot be overwritten
// before they are used. The common path
//   - saves the interrupted SS:ESP and, unless it is already running a
//     handler (a handler that enabled interrupts was interrupted), moves
//     to the private stack inside the program segment: the interrupted
//     stack may be DOS's and small, and its ESP may have a high half set,
//     which 32-bit addressing cannot use;
//   - saves every 32-bit general register and DS, ES, FS, GS there;
//   - sets DS = ES = the program segment (CS) and DF = 0, as compiled code
//     expects, and calls the handler of the slot as a 32-bit near call;
//   - restores everything, switches back and returns with iret.
    .code16
    .section .text.interrupt_stubs, "ax", @progbits

    .macro entry slot
interrupt_entry_\slot:
    movw $(\slot * 4), %cs:entry_slot
    jmp interrupt_common
    .endm

    entry 0
    entry 1
    entry 2
    entry 3
    entry 4
    entry 5
    entry 6
    entry 7

interrupt_common:
    movw %ss, %cs:entry_ss
    movl %esp, %cs:entry_esp
    cmpw $0, %cs:entry_depth
    jne 1f
    pushw %cs
    popw %ss
    movl $interrupt_stack_top, %esp
1:
    incw %cs:entry_depth
    pushw %cs:entry_ss
    pushl %cs:entry_esp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movzwl entry_slot, %ebx
    calll *interrupt_handlers(%ebx)
    cli
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    decw %cs:entry_depth
    lssl %ss:(%esp), %esp
    iret

// Handed out when every slot is taken: the vector then does nothing.
    .globl interrupt_return
interrupt_return:
    iret

    .section .rodata.interrupt_stubs, "a", @progbits
    .globl interrupt_stub_offsets
interrupt_stub_offsets:
    .word interrupt_entry_0, interrupt_entry_1, interrupt_entry_2, interrupt_entry_3
    .word interrupt_entry_4, interrupt_entry_5, interrupt_entry_6, interrupt_entry_7

    .section .bss.interrupt_stubs, "aw", @nobits
    .balign 4
entry_esp:
    .space 4
entry_ss:
    .space 2
entry_slot:
    .space 2
entry_depth:
    .space 2

    .section .stack, "aw", @nobits
    .balign 16
    .globl interrupt_stack_bottom
interrupt_stack_bottom:
    .space INTERRUPT_STACK_SIZE
    .globl interrupt_stack_top
interrupt_stack_top:

    .section .note.GNU-stack, "", @progbits
