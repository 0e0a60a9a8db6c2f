; The resident DOS layer of the VUMINTRO floppy. The boot sector loads it
; at 0050:0000. It reads one program (a .COM or an MZ .EXE file named in
; the header below) from the floppy's FAT12 file system, gives it a
; program segment prefix and all free memory, as DOS would (an .EXE's
; load image at PSP+10h, relocated, entered at its CS:IP with its SS:SP),
; and serves the DOS calls such a program makes:
;   21h/00h, 4Ch, int 20h  end; the return code goes to the debug port E9h
;   21h/25h, 35h           set and get an interrupt vector
;   21h/3Ch-42h, 5Ah, 5Bh  files, kept in extended memory (one directory,
;                          8.3 names), moved by the BIOS (int 15h, 87h)
;   21h/48h-4Ah            memory blocks: first fit over DOS's arena chain
; with DOS's register conventions and error codes; every other function
; fails with error 1 (invalid function). Nothing of the floppy is written.
; Each of the slot_count files may grow to an equal share of the extended
; memory below 16 MB, so none takes the program's conventional memory.
;
; When it cannot start the program, the layer shows why, on the screen and
; as a line on the debug port ("VUMDOS: ..."), and halts.
; At the end the layer writes to port E9h (the debug console of PC
; emulators; nothing on a real PC listens there) each file still in
; memory, as "file NAME.EXT LENGTH\n" and its bytes, then "exit CODE\n",
; and halts with interrupts enabled (Ctrl+Alt+Del restarts the machine).
; Assembled with -DCHECK (for tests), it also records what a test looks
; at: whenever the video mode is changed away from 13h, the 64000 bytes of
; the picture go to the debug port as "picture 64000\n" and the bytes; the
; characters printed through the BIOS teletype are kept and reported
; first at the end, as "tty LENGTH\n", the bytes and "\n".
        cpu 386
        bits 16
        org 0

; ---- Memory map (segments) ------------------------------------------------
layer_segment   equ 0050h   ; this code and its data, up to 2000h physical
bounce_segment  equ 0200h   ; one track read by the BIOS: 18 sectors, 9 KB
pool_segment    equ 0440h   ; the FAT, the root directory and the program's header
bounce_sectors  equ 18
bounce_bytes    equ bounce_sectors * 512
slot_count      equ 4
extended_base   equ 100000h     ; files from 1 MB on
extended_limit_kb equ 15 * 1024 ; to 16 MB: the block move's 24-bit addresses
move_chunk      equ 8192        ; bytes a file's report or a gap's zeros move at a time
%if move_chunk > bounce_bytes
%error "a moved chunk must fit the bounce buffer"
%endif
handle_count    equ 8
first_handle    equ 5           ; 0-4 are DOS's standard devices
debug_port      equ 0E9h

; DOS error codes
invalid_function   equ 01h
file_not_found     equ 02h
path_not_found     equ 03h
too_many_open      equ 04h
access_denied      equ 05h
invalid_handle     equ 06h
arena_trashed      equ 07h
not_enough_memory  equ 08h
invalid_block      equ 09h
invalid_access     equ 0Ch
file_exists        equ 50h

; A memory control block: 'M' (more follow) or 'Z' (last), the owner's
; program segment prefix (0 = free), the size in paragraphs.
mcb_type    equ 0
mcb_owner   equ 1
mcb_size    equ 3

; A file slot: its 8.3 name as in a directory entry, in use or not, length.
slot_name   equ 0
slot_used   equ 11
slot_length equ 12
slot_record equ 16
slot_record_shift equ 4         ; the code multiplies and divides by slot_record with it
%if slot_record != 1 << slot_record_shift || slot_length + 4 > slot_record
%error "a file slot must be 1 << slot_record_shift bytes and hold its fields"
%endif

; An open handle: access (0 = free, else DOS access mode + 1), slot, position.
handle_access   equ 0
handle_slot     equ 1
handle_position equ 4
handle_record   equ 8
handle_record_shift equ 3       ; the code multiplies and divides by handle_record with it
%if handle_record != 1 << handle_record_shift || handle_position + 4 > handle_record
%error "a handle must be 1 << handle_record_shift bytes and hold its fields"
%endif

start:
        jmp near boot
; ---- Header, filled in by the disk image builder ----------------------------
        db "VUMDOS"
program_name    db "VUMINTRO", "COM"        ; as in a directory entry
command_tail    db 0, 0Dh                   ; length, text, CR (at most 126)
                times 126 db 0

; ---- Start ----------------------------------------------------------------
boot:
        cli
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, layer_stack_top
        sti
        cld
        mov [boot_drive], dl
        call read_geometry
        call install_vectors
        call init_extended
        call load_directory
        call find_program
        jc fail_no_program
        call read_header
        jc fail_read
        call init_arena
        call allocate_program_block
        jc fail_no_memory
        call load_program
        jc fail_read
        call relocate
        call build_psp
        call clear_bounce
        jmp start_program

fail_no_program:
        mov si, msg_no_program
        jmp fail
fail_no_memory:
        mov si, msg_no_memory
        jmp fail
fail_read:
        mov si, msg_read_error
        jmp fail
fail_bad_program:
        mov si, msg_bad_program
fail:                                   ; on the screen and the debug port
        push si
        call print_layer_text
        pop si
        call debug_text
        mov al, 0Ah
        out debug_port, al
halt_forever:
        sti
        hlt
        jmp halt_forever

; Geometry for CHS reads: the boot sector's parameter block for a floppy;
; a disk that the BIOS offers as a hard disk (a USB stick) tells its own.
read_geometry:
        push es
        xor ax, ax
        mov es, ax
        mov ax, [es:7C00h + 24]
        mov [sectors_per_track], ax
        mov ax, [es:7C00h + 26]
        mov [head_count], ax
        mov ax, [es:7C00h + 14]
        mov [reserved_sectors], ax
        pop es
        cmp byte [boot_drive], 80h
        jb .done
        mov ah, 08h
        mov dl, [boot_drive]
        push es
        int 13h
        pop es
        jc .done
        and cx, 3Fh
        jz .done
        mov [sectors_per_track], cx
        movzx dx, dh
        inc dx
        mov [head_count], dx
.done:
        ret

; The files' share of the extended memory below 16 MB, and where each
; file's contents start.
init_extended:
        mov ah, 88h
        int 15h
        jnc .sized
        xor ax, ax
.sized:
        cmp ax, extended_limit_kb
        jbe .limited
        mov ax, extended_limit_kb
.limited:
        xor dx, dx
        mov cx, slot_count
        div cx
        movzx eax, ax
        shl eax, 10                     ; KB to bytes
        mov [slot_capacity], eax
        mov ebx, extended_base
        xor si, si
.base:
        mov [slot_bases + si], ebx
        add ebx, eax
        add si, 4
        cmp si, slot_count * 4
        jb .base
        ret

install_vectors:
        push es
        xor ax, ax
        mov es, ax
        cli
        mov word [es:20h * 4], int20_entry
        mov word [es:20h * 4 + 2], cs
        mov word [es:21h * 4], int21_entry
        mov word [es:21h * 4 + 2], cs
%ifdef CHECK
        mov ax, [es:10h * 4]
        mov [video_vector], ax
        mov ax, [es:10h * 4 + 2]
        mov [video_vector + 2], ax
        mov word [es:10h * 4], int10_entry
        mov word [es:10h * 4 + 2], cs
%endif
        sti
        pop es
        ret

; The FAT, the root directory and the program's header go to the pool,
; unused once the program runs: FAT at pool:0000, root directory at
; pool:1200h, header after it.
fat_sectors     equ 9
root_sectors    equ 14
root_offset     equ fat_sectors * 512
header_offset   equ root_offset + root_sectors * 512
header_sectors  equ 8           ; an .EXE header and its relocations: at most 4 KB
header_segment  equ pool_segment + header_offset / 16
first_mcb       equ header_segment + header_sectors * 512 / 16
load_directory:
        mov ax, [reserved_sectors]
        mov cx, fat_sectors
        mov bx, pool_segment
        call read_sectors
        mov ax, [reserved_sectors]
        add ax, 2 * fat_sectors
        mov cx, root_sectors
        mov bx, pool_segment + root_offset / 16
        call read_sectors
        ret

; CF clear: program_cluster and program_bytes describe the program file.
find_program:
        push ds
        push es
        mov ax, pool_segment
        mov es, ax
        mov di, root_offset
        mov dx, 224
.entry:
        mov si, program_name
        mov cx, 11
        push di
        repe cmpsb
        pop di
        jne .next
        test byte [es:di + 11], 18h     ; not a directory or volume label
        jnz .next
        mov ax, [es:di + 26]
        mov [program_cluster], ax
        mov eax, [es:di + 28]
        mov [program_bytes], eax
        pop es
        pop ds
        clc
        ret
.next:
        add di, 32
        dec dx
        jnz .entry
        pop es
        pop ds
        stc
        ret

; One free block from the first arena header to the top of memory.
init_arena:
        push es
        int 12h                         ; conventional memory in KB
        shl ax, 6
        mov [memory_top], ax
        mov bx, first_mcb
        mov es, bx
        sub ax, bx
        dec ax
        mov byte [es:mcb_type], 'Z'
        mov word [es:mcb_owner], 0
        mov [es:mcb_size], ax
        pop es
        ret

; The program's first sectors to the header buffer. An .EXE (MZ): the
; sectors of its header and load image, the paragraphs it needs from the
; PSP on (its image, its least extra memory and the last sector's rest);
; a header this layer cannot take ends the start. A .COM: its sectors,
; and a full segment. CF when the disk cannot be read.
read_header:
        mov word [sectors_left], 1
        call read_header_sectors
        jc .out
        push es
        mov ax, header_segment
        mov es, ax
        cmp word [es:0], 'MZ'
        jne .com
        mov byte [is_exe], 1
        mov ax, [es:8]                  ; the header's paragraphs
        cmp ax, header_sectors * 512 / 16
        ja fail_bad_program
        mov [header_paragraphs], ax
        movzx edx, ax
        shl edx, 4                      ; the header's bytes
        movzx ebx, word [es:6]          ; the relocations lie within it
        shl ebx, 2
        movzx ecx, word [es:18h]
        add ebx, ecx
        cmp ebx, edx
        ja fail_bad_program
        movzx eax, word [es:4]          ; pages of 512 bytes, the last one
        shl eax, 9                      ; holding [2] bytes unless that is 0
        movzx ecx, word [es:2]
        jecxz .whole_pages
        sub eax, 512
        add eax, ecx
.whole_pages:
        sub eax, edx                    ; the load image's bytes
        jb fail_bad_program
        lea ecx, [eax + edx + 511]
        shr ecx, 9
        mov [program_sectors], cx
        add eax, 15
        shr eax, 4
        movzx ecx, word [es:0Ah]
        add eax, ecx
        add eax, 10h + 512 / 16
        cmp eax, 0FFFFh
        ja fail_no_memory
        mov [need_paragraphs], ax
        mov ax, [header_paragraphs]     ; a header longer than a sector
        add ax, 512 / 16 - 1
        shr ax, 5
        pop es
        cmp ax, 1
        jbe .done
        mov [sectors_left], ax
        jmp read_header_sectors
.com:
        pop es
        cmp word [program_bytes + 2], 0
        jne fail_no_memory
        mov ax, [program_bytes]
        cmp ax, 0FF00h - 512
        ja fail_no_memory
        add ax, 511
        shr ax, 9
        mov [program_sectors], ax
        mov word [need_paragraphs], 1000h
.done:
        clc
.out:
        ret

read_header_sectors:
        mov word [load_segment], header_segment
        jmp read_program_sectors

; As DOS does: the largest block, owned by the program, if it holds what
; the program needs.
allocate_program_block:
        mov bx, 0FFFFh
        call dos_allocate
        cmp ax, not_enough_memory
        jne .refused
        cmp bx, [need_paragraphs]
        jb .refused
        mov ax, first_mcb + 1
        mov [current_psp], ax
        call dos_allocate               ; BX = the largest block
        jc .refused
        ret
.refused:
        stc
        ret

; The program to PSP:0100h; an .EXE without its header, which is skipped.
load_program:
        mov ax, [program_sectors]
        mov [sectors_left], ax
        mov ax, [current_psp]
        add ax, 10h
        mov [load_segment], ax
        mov ax, [header_paragraphs]
        mov [skip_paragraphs], ax
; The first sectors_left sectors of the program's clusters, in runs of
; consecutive sectors, to load_segment:0000 on, less the first
; skip_paragraphs paragraphs.
read_program_sectors:
        mov ax, [program_cluster]
.run:                                   ; AX = the first cluster of a run
        cmp word [sectors_left], 0
        je .done
        cmp ax, 2
        jb .bad
        cmp ax, 0FF0h
        jae .bad
        mov [run_start], ax
        mov cx, 1
.extend:
        call next_cluster
        cmp cx, [sectors_left]
        jae .read
        mov dx, [run_start]
        add dx, cx
        cmp ax, dx
        jne .read
        inc cx
        jmp .extend
.read:                                  ; AX = the cluster after the run
        push ax
        sub [sectors_left], cx
        mov ax, [run_start]
        add ax, [reserved_sectors]
        add ax, 2 * fat_sectors + root_sectors - 2
        mov bx, [load_segment]
        call read_sectors
        pop ax
        jc .failed
        mov bx, [read_destination]
        mov [load_segment], bx
        jmp .run
.done:
        clc
        ret
.bad:
        stc
.failed:
        ret

; An .EXE's relocations: the load segment added to each word they name.
relocate:
        cmp byte [is_exe], 0
        je .done
        push es
        push fs
        mov ax, header_segment
        mov fs, ax
        mov cx, [fs:6]
        mov si, [fs:18h]
        mov dx, [current_psp]
        add dx, 10h
.next:
        jcxz .end
        mov bx, [fs:si]
        mov ax, [fs:si + 2]
        add ax, dx
        mov es, ax
        add [es:bx], dx
        add si, 4
        dec cx
        jmp .next
.end:
        pop fs
        pop es
.done:
        ret

; The bounce buffer, free once the program is loaded, becomes the zeros
; that fill a gap in a file.
clear_bounce:
        push es
        mov ax, bounce_segment
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, bounce_bytes / 2
        rep stosw
        pop es
        ret

; AX = cluster -> AX = the next cluster of its chain (FAT12).
next_cluster:
        push bx
        push es
        mov bx, ax
        shr bx, 1
        add bx, ax
        push ax
        mov ax, pool_segment
        mov es, ax
        pop ax
        test al, 1
        mov ax, [es:bx]
        jz .even
        shr ax, 4
.even:
        and ax, 0FFFh
        pop es
        pop bx
        ret

; AX = first sector (LBA), CX = count, BX = destination segment (offset 0).
; Reads at most a track at a time into the bounce buffer, which lies within
; one 64 KB page as the floppy's DMA needs, and copies it on. CF on error.
read_sectors:
        pusha
        push es
        mov [read_lba], ax
        mov [read_count], cx
        mov [read_destination], bx
.next:
        cmp word [read_count], 0
        je .done
        mov ax, [read_lba]
        xor dx, dx
        div word [sectors_per_track]    ; AX = track, DX = sector in track
        mov si, [sectors_per_track]
        sub si, dx
        cmp si, [read_count]
        jbe .chunk_ok
        mov si, [read_count]
.chunk_ok:
        cmp si, bounce_sectors
        jbe .chunk_fits
        mov si, bounce_sectors
.chunk_fits:
        inc dx
        mov cl, dl                      ; sector, 1-based
        xor dx, dx
        div word [head_count]           ; AX = cylinder, DX = head
        mov ch, al
        shl ah, 6
        or cl, ah
        mov dh, dl
        mov dl, [boot_drive]
        mov di, 3                       ; tries
.try:
        push bx
        mov bx, bounce_segment
        mov es, bx
        xor bx, bx
        mov ax, si
        mov ah, 02h
        push cx
        push dx
        int 13h
        pop dx
        pop cx
        pop bx
        jnc .copy
        xor ah, ah
        int 13h
        dec di
        jnz .try
        pop es
        popa
        stc
        ret
.copy:                                  ; SI = the sectors read
        add [read_lba], si
        sub [read_count], si
        shl si, 5                       ; their paragraphs
        mov ax, [skip_paragraphs]
        cmp ax, si
        jb .keep
        sub [skip_paragraphs], si       ; all of them skipped
        jmp .next
.keep:
        mov word [skip_paragraphs], 0
        sub si, ax                      ; the paragraphs kept
        mov cx, si
        shl cx, 3                       ; words
        shl ax, 4                       ; the first kept byte
        push ds
        mov es, [read_destination]
        add [read_destination], si
        mov si, ax
        mov ax, bounce_segment
        mov ds, ax
        xor di, di
        rep movsw
        pop ds
        jmp .next
.done:
        pop es
        popa
        clc
        ret

; The program segment prefix: int 20h at 0, the top of memory at 2, the
; DOS call at 50h, blank FCBs at 5Ch and 6Ch, the command tail at 80h.
build_psp:
        push es
        mov es, [current_psp]
        xor di, di
        xor ax, ax
        mov cx, 128
        rep stosw                       ; PSP:0000-00FF
        mov word [es:0], 20CDh
        mov ax, [memory_top]
        mov [es:2], ax
        mov word [es:50h], 21CDh
        mov byte [es:52h], 0CBh
        mov di, 5Dh
        mov al, ' '
        mov cx, 11
        rep stosb
        mov di, 6Dh
        mov cx, 11
        rep stosb
        mov si, command_tail
        mov di, 80h
        mov cx, 128
        rep movsb
        pop es
        ret

; Enters the program as DOS does: DS = ES = PSP; a .COM with CS = SS =
; PSP, IP = 100h, SP = FFFEh and a zero word on the stack (a near return
; ends it); an .EXE at its header's CS:IP and SS:SP, from the load segment.
start_program:
        mov ax, [current_psp]
        cmp byte [is_exe], 0
        jne .exe
        cli
        mov ss, ax
        mov sp, 0FFFEh
        mov word [ss:0FFFEh], 0
        sti
        mov ds, ax
        mov es, ax
        push ax
        push word 0100h
        jmp .enter
.exe:
        push es
        mov bx, header_segment
        mov es, bx
        mov dx, ax
        add dx, 10h                     ; the load segment
        mov bx, [es:0Eh]
        add bx, dx
        mov cx, [es:10h]
        mov si, [es:16h]
        add si, dx
        mov di, [es:14h]
        pop es
        cli
        mov ss, bx
        mov sp, cx
        sti
        mov ds, ax
        mov es, ax
        push si
        push di
.enter:
        xor ax, ax
        xor bx, bx
        xor cx, cx
        xor dx, dx
        xor si, si
        xor di, di
        xor bp, bp
        retf

; SI = NUL-terminated text in this segment, through the BIOS teletype.
print_layer_text:
        lodsb
        test al, al
        jz .done
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp print_layer_text
.done:
        ret

msg_no_program  db "VUMDOS: program not found on the disk", 0
msg_no_memory   db "VUMDOS: not enough memory for the program", 0
msg_read_error  db "VUMDOS: disk read error", 0
msg_bad_program db "VUMDOS: the program's .EXE header is not one this layer loads", 0

; ---- Interrupt 21h -----------------------------------------------------------
; Each service runs with the caller's registers and returns with CF set
; (AX = the DOS error code) or clear; the carry goes into the caller's flags.
int20_entry:
        xor al, al
        jmp terminate

int21_entry:
        sti
        cld
        push bp
        mov bp, sp
        cmp ah, 4Ch
        je terminate
        cmp ah, 00h
        je terminate_zero
        push si
        mov si, service_table
.find:
        cmp byte [cs:si], 0FFh
        je .unknown
        cmp ah, [cs:si]
        je .found
        add si, 3
        jmp .find
.found:
        mov si, [cs:si + 1]
        xchg si, [bp - 2]               ; service address on the stack, SI back
        call [bp - 2]
        mov sp, bp                      ; drops the address, keeps the flags
        jmp int21_return
.unknown:
        pop si
        mov ax, invalid_function
        stc
int21_return:
        jc .error
        and byte [bp + 6], 0FEh
        pop bp
        iret
.error:
        or byte [bp + 6], 01h
        pop bp
        iret

terminate_zero:
        xor al, al
; AL = return code. Reports the files and the code on the debug port.
terminate:
        cli
        mov bx, cs
        mov ds, bx
        mov ss, bx
        mov sp, layer_stack_top
        sti
        cld
        mov [return_code], al
%ifdef CHECK
        call report_teletype
%endif
        call report_files
        mov si, text_exit
        call debug_text
        movzx eax, byte [return_code]
        call debug_decimal
        mov al, 0Ah
        out debug_port, al
        jmp halt_forever

service_table:
        db 25h
        dw set_vector
        db 35h
        dw get_vector
        db 3Ch
        dw create_file
        db 3Dh
        dw open_file
        db 3Eh
        dw close_file
        db 3Fh
        dw read_file
        db 40h
        dw write_file
        db 41h
        dw delete_file
        db 42h
        dw seek_file
        db 48h
        dw allocate_memory
        db 49h
        dw free_memory
        db 4Ah
        dw resize_memory
        db 5Ah
        dw create_unique_file
        db 5Bh
        dw create_new_file
        db 0FFh

; ---- Vectors -------------------------------------------------------------------
; 25h: AL = vector, DS:DX = handler.
set_vector:
        push bx
        push es
        xor bx, bx
        mov es, bx
        mov bl, al
        shl bx, 2
        pushf
        cli
        mov [es:bx], dx
        mov [es:bx + 2], ds
        popf
        pop es
        pop bx
        clc
        ret

; 35h: AL = vector -> ES:BX = handler.
get_vector:
        push ds
        xor bx, bx
        mov ds, bx
        mov bl, al
        shl bx, 2
        les bx, [bx]
        pop ds
        clc
        ret

; ---- Memory blocks ---------------------------------------------------------------
; 48h: BX = paragraphs -> AX = segment; or error 8 with BX = the largest.
allocate_memory:
        push ds
        push cs
        pop ds
        call dos_allocate
        pop ds
        ret

; The walk of the arena for 48h, with the layer's DS. Adjacent free blocks
; are joined as they are met, as DOS does.
dos_allocate:
        push cx
        push dx
        push es
        xor dx, dx                      ; largest free block seen
        mov cx, first_mcb
.block:
        mov es, cx
        call check_mcb
        jc .out
        cmp word [es:mcb_owner], 0
        jne .next
        call join_free_followers
        mov ax, [es:mcb_size]
        cmp ax, dx
        jbe .not_larger
        mov dx, ax
.not_larger:
        cmp ax, bx
        jae .fit
.next:
        cmp byte [es:mcb_type], 'Z'
        je .none
        add cx, [es:mcb_size]
        inc cx
        jmp .block
.fit:
        call split_block
        mov ax, [current_psp]
        mov [es:mcb_owner], ax
        mov ax, cx
        inc ax
        clc
        jmp .out
.none:
        mov bx, dx
        mov ax, not_enough_memory
        stc
.out:
        pop es
        pop dx
        pop cx
        ret

; ES = header -> CF and AX = 7 unless it is 'M' or 'Z'.
check_mcb:
        cmp byte [es:mcb_type], 'M'
        je .ok
        cmp byte [es:mcb_type], 'Z'
        je .ok
        mov ax, arena_trashed
        stc
        ret
.ok:
        clc
        ret

; ES = a free header: absorbs the free blocks right after it.
join_free_followers:
        push ax
        push ds
.again:
        cmp byte [es:mcb_type], 'Z'
        je .done
        mov ax, es
        add ax, [es:mcb_size]
        inc ax
        mov ds, ax
        cmp word [ds:mcb_owner], 0
        jne .done
        cmp byte [ds:mcb_type], 'M'
        je .join
        cmp byte [ds:mcb_type], 'Z'
        jne .done
.join:
        mov al, [ds:mcb_type]
        mov [es:mcb_type], al
        mov ax, [ds:mcb_size]
        inc ax
        add [es:mcb_size], ax
        jmp .again
.done:
        pop ds
        pop ax
        ret

; ES = header of at least BX paragraphs: the rest after BX becomes a free block.
split_block:
        push ax
        push ds
        mov ax, [es:mcb_size]
        cmp ax, bx
        je .done
        sub ax, bx
        dec ax                          ; paragraphs of the new free block
        push ax
        mov ax, es
        add ax, bx
        inc ax
        mov ds, ax
        pop ax
        mov [ds:mcb_size], ax
        mov word [ds:mcb_owner], 0
        mov al, [es:mcb_type]
        mov [ds:mcb_type], al
        mov byte [es:mcb_type], 'M'
        mov [es:mcb_size], bx
.done:
        pop ds
        pop ax
        ret

; ES = a block's segment -> ES = its header, found by walking the chain
; (a segment that no header precedes is error 9; a broken chain error 7).
find_block:
        push cx
        mov cx, es
        dec cx
        mov ax, first_mcb
.walk:
        mov es, ax
        call check_mcb
        jc .out
        cmp ax, cx
        je .found
        cmp byte [es:mcb_type], 'Z'
        je .invalid
        add ax, [es:mcb_size]
        inc ax
        jmp .walk
.found:
        clc
        jmp .out
.invalid:
        mov ax, invalid_block
        stc
.out:
        pop cx
        ret

; 49h: ES = block.
free_memory:
        push es
        call find_block
        jc .out
        mov word [es:mcb_owner], 0
        clc
.out:
        pop es
        ret

; 4Ah: ES = block, BX = new size in paragraphs; on failure error 8 and
; BX = the most the block can have.
resize_memory:
        push cx
        push es
        call find_block
        jc .out
        mov cx, [es:mcb_size]           ; what it has
        call join_free_followers
        mov ax, [es:mcb_size]           ; the most it can have
        cmp ax, bx
        jae .fits
        mov bx, cx
        call split_block                ; gives back what it took
        mov bx, ax
        mov ax, not_enough_memory
        stc
        jmp .out
.fits:
        call split_block
        clc
.out:
        pop es
        pop cx
        ret

; ---- Files -----------------------------------------------------------------------
; DS:DX = name -> name_fcb: its 8.3 form, as in a directory entry. A drive
; A:, a leading \ or .\ are accepted (there is one directory); anything
; else that DOS would not take in a name is error 3 (path not found).
parse_name:
        push cx
        push si
        push di
        push es
        push cs
        pop es
        mov si, dx
        mov di, name_fcb
        mov cx, 11
        mov al, ' '
        rep stosb
        cmp byte [si + 1], ':'
        jne .directory
        mov al, [si]
        or al, 20h
        cmp al, 'a'
        jne .bad
        add si, 2
.directory:
        cmp word [si], '.\'
        jne .root
        add si, 2
.root:
        cmp byte [si], '\'
        jne .base
        inc si
.base:
        mov di, name_fcb
        mov cx, 8
        call parse_part
        jc .bad
        cmp di, name_fcb                ; an empty base name
        je .bad
        cmp al, '.'
        jne .end
        mov di, name_fcb + 8
        mov cx, 3
        call parse_part
        jc .bad
        cmp al, 0
        jne .bad
.end:
        clc
        jmp .out
.bad:
        mov ax, path_not_found
        stc
.out:
        pop es
        pop di
        pop si
        pop cx
        ret

; Copies name characters from DS:SI to ES:DI (at most CX, the rest of a
; longer part dropped, as DOS does) up to NUL or '.'; AL = the stop.
parse_part:
.next:
        lodsb
        test al, al
        jz .stop
        cmp al, '.'
        je .stop
        call name_character
        jc .out
        jcxz .next
        stosb
        dec cx
        jmp .next
.stop:
        clc
.out:
        ret

; AL = a character of a name -> uppercase, or CF when DOS refuses it.
name_character:
        cmp al, ' '
        jbe .bad
        cmp al, 'a'
        jb .other
        cmp al, 'z'
        ja .other
        sub al, 20h
        clc
        ret
.other:
        push di
        push cx
        push es
        push cs
        pop es
        mov di, refused_characters
        mov cx, refused_count
        repne scasb
        pop es
        pop cx
        pop di
        je .bad
        clc
        ret
.bad:
        stc
        ret

refused_characters db '"*+,/:;<=>?[\]|', 7Fh
refused_count      equ $ - refused_characters

; name_fcb -> SI = its slot, CF clear; or CF set.
find_slot:
        push cx
        push di
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
        mov si, slots
.slot:
        cmp byte [si + slot_used], 0
        je .next
        push si
        mov di, name_fcb
        mov cx, 11
        repe cmpsb
        pop si
        je .found
.next:
        add si, slot_record
        cmp si, slots + slot_count * slot_record
        jb .slot
        stc
        jmp .out
.found:
        clc
.out:
        pop es
        pop ds
        pop di
        pop cx
        ret

; -> DI = a free handle record, CF clear; or error 4.
free_handle:
        mov di, handles
.next:
        cmp byte [cs:di + handle_access], 0
        je .found
        add di, handle_record
        cmp di, handles + handle_count * handle_record
        jb .next
        mov ax, too_many_open
        stc
        ret
.found:
        clc
        ret

; BX = handle -> DI = its record, CF clear; or error 6.
handle_record_of:
        cmp bx, first_handle
        jb .invalid
        cmp bx, first_handle + handle_count
        jae .invalid
        mov di, bx
        sub di, first_handle
        shl di, handle_record_shift
        add di, handles
        cmp byte [cs:di + handle_access], 0
        je .invalid
        clc
        ret
.invalid:
        mov ax, invalid_handle
        stc
        ret

; DI = free handle record, SI = slot, AL = access mode -> AX = handle.
open_handle:
        inc al
        mov [cs:di + handle_access], al
        mov ax, si
        sub ax, slots
        shr ax, slot_record_shift
        mov [cs:di + handle_slot], al
        mov dword [cs:di + handle_position], 0
        mov ax, di
        sub ax, handles
        shr ax, handle_record_shift
        add ax, first_handle
        clc
        ret

; name_fcb names a file that is not there: a free slot for it -> SI, or
; error 5 (DOS's answer when the directory has no room).
new_slot:
        mov si, slots
.next:
        cmp byte [cs:si + slot_used], 0
        je .found
        add si, slot_record
        cmp si, slots + slot_count * slot_record
        jb .next
        mov ax, access_denied
        stc
        ret
.found:
        push cx
        push di
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
        mov di, si
        push si
        mov si, name_fcb
        mov cx, 11
        rep movsb
        pop si
        pop es
        pop ds
        pop di
        pop cx
        mov byte [cs:si + slot_used], 1
        mov dword [cs:si + slot_length], 0
        clc
        ret

; 3Ch: CX = attributes, DS:DX = name -> AX = handle; an existing file is
; truncated.
create_file:
        push si
        push di
        call parse_name
        jc .out
        call free_handle
        jc .out
        call find_slot
        jnc .truncate
        call new_slot
        jc .out
        jmp .open
.truncate:
        mov dword [cs:si + slot_length], 0
.open:
        mov al, 2
        call open_handle
.out:
        pop di
        pop si
        ret

; 5Bh: as 3Ch, but an existing file is error 50h and stays as it is.
create_new_file:
        push si
        call parse_name
        jc .out
        call find_slot
        jc .absent
        mov ax, file_exists
        stc
        jmp .out
.absent:
        pop si
        jmp create_file
.out:
        pop si
        ret

; 5Ah: CX = attributes, DS:DX = a directory path ending in \ (or empty),
; with 13 bytes free after it -> AX = handle; the new file's name is
; appended to the path. Names are eight hexadecimal digits.
create_unique_file:
        push si
        push di
        push es
        push dx
        mov si, dx
.end:
        lodsb
        test al, al
        jnz .end
        dec si                          ; the path's NUL
        mov di, si
        cmp di, dx
        je .path_ok
        cmp byte [di - 1], '\'
        je .path_ok
        mov ax, path_not_found
        stc
        jmp .out
.path_ok:
        push ds
        pop es
.try:
        inc dword [cs:unique_counter]
        push di
        mov eax, [cs:unique_counter]
        mov cx, 8
.digit:
        rol eax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '0' - 10
.put:
        stosb
        pop ax
        loop .digit
        mov byte [es:di], 0
        pop di
        call parse_name
        jc .out
        call find_slot
        jnc .try
        xor cx, cx
        call create_file
.out:
        pop dx
        pop es
        pop di
        pop si
        ret

; 3Dh: AL = access mode (0 read, 1 write, 2 both; sharing bits ignored),
; DS:DX = name -> AX = handle.
open_file:
        push si
        push di
        push ax
        and al, 07h
        cmp al, 2
        pop ax
        jbe .mode_ok
        mov ax, invalid_access
        stc
        jmp .out
.mode_ok:
        push ax
        call parse_name
        jc .drop
        call find_slot
        jc .missing
        call free_handle
        jc .drop
        pop ax
        and al, 07h
        call open_handle
        jmp .out
.missing:
        mov ax, file_not_found
        stc
.drop:
        pop si                          ; the access mode; SI comes back below
.out:
        pop di
        pop si
        ret

; 3Eh: BX = handle.
close_file:
        push di
        call handle_record_of
        jc .out
        mov byte [cs:di + handle_access], 0
        clc
.out:
        pop di
        ret

; DI = handle record -> SI = its slot; file_address = where its contents lie.
handle_slot_of:
        push eax
        push bx
        movzx bx, byte [cs:di + handle_slot]
        mov si, bx
        shl si, slot_record_shift
        add si, slots
        shl bx, 2
        mov eax, [cs:slot_bases + bx]
        mov [cs:file_address], eax
        pop bx
        pop eax
        ret

; -> EAX = the address of the caller's DS:DX.
caller_address:
        push edx
        mov ax, ds
        movzx eax, ax
        shl eax, 4
        movzx edx, dx
        add eax, edx
        pop edx
        ret

; 3Fh: BX = handle, CX = count, DS:DX = buffer -> AX = bytes read.
read_file:
        push ecx
        push esi
        push edi
        call handle_record_of
        jc .out
        cmp byte [cs:di + handle_access], 2     ; write only
        je .denied
        call handle_slot_of
        mov eax, [cs:si + slot_length]
        sub eax, [cs:di + handle_position]
        jbe .none
        test eax, 0FFFF0000h
        jnz .count_ok
        cmp ax, cx
        jae .count_ok
        mov cx, ax
.count_ok:
        mov esi, [cs:di + handle_position]
        add esi, [cs:file_address]
        movzx eax, cx
        add [cs:di + handle_position], eax
        call caller_address
        mov edi, eax
        call move_linear
        mov ax, cx
        jnc .out
.denied:
        mov ax, access_denied
        stc
        jmp .out
.none:
        xor ax, ax
        clc
.out:
        pop edi
        pop esi
        pop ecx
        ret

; 40h: BX = handle, CX = count, DS:DX = data -> AX = bytes written (fewer
; when the file reaches its share of the memory, as on a full disk). A
; count of 0 sets the file's length to the position. Handles 1 and 2 print.
write_file:
        cmp bx, 1
        je write_console
        cmp bx, 2
        je write_console
        push ecx
        push esi
        push edi
        call handle_record_of
        jc .out
        cmp byte [cs:di + handle_access], 1     ; read only
        je .denied
        call handle_slot_of
        mov eax, [cs:di + handle_position]
        jcxz .set_length
        cmp eax, [cs:slot_capacity]
        jae .full
        mov eax, [cs:slot_capacity]
        sub eax, [cs:di + handle_position]
        cmp eax, 0FFFFh
        jae .room
        cmp ax, cx
        jae .room
        mov cx, ax
.room:
        mov eax, [cs:di + handle_position]
        call fill_gap
        push si
        push di
        mov edi, eax
        add edi, [cs:file_address]
        call caller_address
        mov esi, eax
        call move_linear
        pop di
        pop si
        jc .denied
        movzx eax, cx
        add eax, [cs:di + handle_position]
        mov [cs:di + handle_position], eax
        cmp eax, [cs:si + slot_length]
        jbe .written
        mov [cs:si + slot_length], eax
.written:
        mov ax, cx
        clc
        jmp .out
.full:
        xor ax, ax
        clc
        jmp .out
.set_length:
        cmp eax, [cs:slot_capacity]
        jbe .length_ok
        mov eax, [cs:slot_capacity]
.length_ok:
        call fill_gap
        mov [cs:si + slot_length], eax
        xor ax, ax
        clc
        jmp .out
.denied:
        mov ax, access_denied
        stc
.out:
        pop edi
        pop esi
        pop ecx
        ret

; SI = slot, file_address = its contents, EAX = a position at most its
; share: the bytes between the file's end and the position become 0.
fill_gap:
        pushad
        mov ecx, eax
        mov edi, [cs:si + slot_length]
        sub ecx, edi
        jbe .done
        add edi, [cs:file_address]
        mov esi, bounce_segment * 16    ; zeros while the program runs
.chunk:
        call chunk_length
        push ecx
        mov cx, bx
        call move_linear
        pop ecx
        jc .done
        add edi, ebx
        sub ecx, ebx
        jnz .chunk
.done:
        popad
        ret

; EBX = ECX bytes, at most move_chunk: the next piece of a move.
chunk_length:
        mov ebx, ecx
        cmp ebx, move_chunk
        jbe .done
        mov ebx, move_chunk
.done:
        ret

; ESI = source, EDI = destination (addresses below 16 MB), CX = bytes;
; moved by the BIOS, which takes whole words: an odd last byte goes
; through move_word, its destination's neighbour written back as it was.
; CF when the BIOS fails.
move_linear:
        pushad
        mov bx, cx
        and cx, 0FFFEh
        jz .odd
        call bios_move
        jc .out
.odd:
        test bl, 1
        jz .done
        movzx ecx, cx
        lea ebp, [esi + ecx]            ; the last byte's source
        lea edx, [edi + ecx]            ; and its destination
        mov cx, 2
        mov esi, edx
        mov edi, layer_segment * 16 + move_word
        call bios_move                  ; the destination's word
        jc .out
        mov esi, ebp
        mov edi, layer_segment * 16 + move_word + 2
        call bios_move                  ; the source's
        jc .out
        mov al, [cs:move_word + 2]
        mov [cs:move_word], al
        mov esi, layer_segment * 16 + move_word
        mov edi, edx
        call bios_move
        jc .out
.done:
        clc
.out:
        popad
        ret

; ESI = source, EDI = destination, CX = bytes (even, not 0), through the
; BIOS's block move (int 15h, 87h) and its descriptor table.
bios_move:
        pushad
        push es
        mov eax, esi
        mov [cs:move_source + 2], ax
        shr eax, 16
        mov [cs:move_source + 4], al
        mov eax, edi
        mov [cs:move_destination + 2], ax
        shr eax, 16
        mov [cs:move_destination + 4], al
        shr cx, 1                       ; words
        push cs
        pop es
        mov si, move_table
        mov ah, 87h
        int 15h
        sti
        pop es
        popad
        ret

write_console:
        push cx
        push si
        push bx
        mov si, dx
        jcxz .done
.next:
        lodsb
        mov ah, 0Eh
        xor bx, bx
        int 10h
        loop .next
.done:
        pop bx
        pop si
        pop cx
        mov ax, cx
        clc
        ret

; 41h: DS:DX = name. Handles still open on the file are closed with it.
delete_file:
        push si
        push di
        call parse_name
        jc .out
        call find_slot
        jc .missing
        mov byte [cs:si + slot_used], 0
        mov ax, si
        sub ax, slots
        shr ax, slot_record_shift
        mov di, handles
.handle:
        cmp [cs:di + handle_slot], al
        jne .next
        mov byte [cs:di + handle_access], 0
.next:
        add di, handle_record
        cmp di, handles + handle_count * handle_record
        jb .handle
        clc
        jmp .out
.missing:
        mov ax, file_not_found
        stc
.out:
        pop di
        pop si
        ret

; 42h: BX = handle, AL = origin (0 start, 1 position, 2 end), CX:DX =
; signed offset -> DX:AX = the new position.
seek_file:
        push si
        push di
        push es
        call handle_record_of
        jc .out
        cmp al, 2
        jbe .origin_ok
        mov ax, invalid_function
        stc
        jmp .out
.origin_ok:
        push ebx
        mov bx, cx
        shl ebx, 16
        mov bx, dx                      ; EBX = CX:DX
        cmp al, 1
        jb .set
        je .relative
        call handle_slot_of
        add ebx, [cs:si + slot_length]
        jmp .set
.relative:
        add ebx, [cs:di + handle_position]
.set:
        mov [cs:di + handle_position], ebx
        pop ebx
        mov ax, [cs:di + handle_position]
        mov dx, [cs:di + handle_position + 2]
        clc
.out:
        pop es
        pop di
        pop si
        ret

; ---- The end of the program --------------------------------------------------------
report_files:
        mov si, slots
.slot:
        cmp byte [si + slot_used], 0
        je .next
        push si
        call report_file
        pop si
.next:
        add si, slot_record
        cmp si, slots + slot_count * slot_record
        jb .slot
        ret

; SI = slot: "file NAME.EXT LENGTH\n", the bytes, "\n".
report_file:
        push si
        mov si, text_file
        call debug_text
        pop si
        push si
        mov cx, 8
        call debug_name_part
        mov al, '.'
        out debug_port, al
        mov cx, 3
        call debug_name_part
        mov al, ' '
        out debug_port, al
        pop si
        mov eax, [si + slot_length]
        call debug_decimal
        mov al, 0Ah
        out debug_port, al
        mov ecx, [si + slot_length]
        mov bx, si
        sub bx, slots
        shr bx, slot_record_shift - 2   ; slot / slot_record * 4
        mov esi, [slot_bases + bx]
.chunk:                                 ; through the bounce buffer, free now
        jecxz .sent
        call chunk_length
        push ecx
        push esi
        mov edi, bounce_segment * 16
        mov cx, bx
        call move_linear
        push ds
        mov ax, bounce_segment
        mov ds, ax
        xor si, si
        call debug_bytes
        pop ds
        pop esi
        pop ecx
        add esi, ebx
        sub ecx, ebx
        jmp .chunk
.sent:
        mov al, 0Ah
        out debug_port, al
        ret

; CX name characters at SI, trailing blanks dropped; SI moves past them.
debug_name_part:
        lodsb
        cmp al, ' '
        je .skip
        out debug_port, al
.skip:
        loop debug_name_part
        ret

; CX bytes at DS:SI to the debug port.
debug_bytes:
        jcxz .done
        mov dx, debug_port
        rep outsb
.done:
        ret

; SI = NUL-terminated text in this segment, to the debug port.
debug_text:
        lodsb
        test al, al
        jz .done
        out debug_port, al
        jmp debug_text
.done:
        ret

; EAX in decimal, to the debug port.
debug_decimal:
        xor cx, cx
        mov ebx, 10
.divide:
        xor edx, edx
        div ebx
        push dx
        inc cx
        test ax, ax
        jnz .divide
.put:
        pop ax
        add al, '0'
        out debug_port, al
        loop .put
        ret

text_file db "file ", 0
text_exit db "exit ", 0

%ifdef CHECK
; Interrupt 10h: teletype characters are kept; leaving mode 13h sends
; the picture to the debug port first.
video_mode_port equ 0449h
teletype_room   equ 2048
int10_entry:
        cmp ah, 0Eh
        je .teletype
        test ah, ah
        jnz .chain
        cmp al, 13h
        je .chain
        push ds
        push ax
        xor ax, ax
        mov ds, ax
        cmp byte [video_mode_port], 13h
        jne .not_graphics
        pusha
        push cs
        pop ds
        mov si, text_picture
        call debug_text
        mov ax, 0A000h
        mov ds, ax
        xor si, si
        mov cx, 64000
        cld
        call debug_bytes
        popa
.not_graphics:
        pop ax
        pop ds
.chain:
        jmp far [cs:video_vector]
.teletype:
        push bx
        mov bx, [cs:teletype_length]
        cmp bx, teletype_room
        jae .kept
        mov [cs:teletype_log + bx], al
        inc word [cs:teletype_length]
.kept:
        pop bx
        jmp .chain

report_teletype:
        mov si, text_tty
        call debug_text
        movzx eax, word [teletype_length]
        call debug_decimal
        mov al, 0Ah
        out debug_port, al
        mov si, teletype_log
        mov cx, [teletype_length]
        call debug_bytes
        mov al, 0Ah
        out debug_port, al
        ret

text_picture db "picture 64000", 0Ah, 0
text_tty db "tty ", 0
video_vector dd 0
teletype_length dw 0
%endif

; ---- Data ----------------------------------------------------------------------------
        align 4
boot_drive          db 0
return_code         db 0
sectors_per_track   dw 18
head_count          dw 2
reserved_sectors    dw 1
memory_top          dw 0
current_psp         dw 0
program_cluster     dw 0
program_bytes       dd 0
program_sectors     dw 0            ; of the file, loaded to PSP+10h on
need_paragraphs     dw 0            ; from the PSP on
header_paragraphs   dw 0            ; an .EXE's header, not loaded
skip_paragraphs     dw 0            ; of the sectors being read, not copied
is_exe              db 0
sectors_left        dw 0
load_segment        dw 0
run_start           dw 0
read_lba            dw 0
read_count          dw 0
read_destination    dw 0
unique_counter      dd 0
name_fcb            times 11 db ' '
        align 4
slot_capacity       dd 0            ; bytes each file may hold
slot_bases          times slot_count dd 0
file_address        dd 0
move_word           dd 0            ; an odd byte's word, at the destination and the source
; The block move's descriptor table: the BIOS's own entries, then the
; source and the destination (64 KB, data, read and write).
move_table          times 16 db 0
move_source         dw 0FFFFh, 0
                    db 0, 93h, 0, 0
move_destination    dw 0FFFFh, 0
                    db 0, 93h, 0, 0
                    times 16 db 0
slots               times slot_count * slot_record db 0
handles             times handle_count * handle_record db 0
%ifdef CHECK
teletype_log        times teletype_room db 0
%endif
layer_end:
        align 16
layer_stack         times 512 db 0
layer_stack_top:

; The disk image builder checks that the layer ends below 2000h physical,
; where the bounce buffer starts.
