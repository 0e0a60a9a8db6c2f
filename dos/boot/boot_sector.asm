; Boot sector of the VUMINTRO floppy: a 1.44 MB FAT12 disk whose reserved
; sectors after this one hold the resident DOS layer. The BIOS loads this
; sector at 0000:7C00 with DL = the boot drive; it reads the layer to
; 0050:0000 in one call and jumps to it with DL unchanged. The layer finds
; the rest (the program) through the file system described here.
;
; The disk image builder fills in the count of reserved sectors.
        cpu 386
        bits 16
        org 7C00h

layer_segment   equ 0050h

start:
        jmp short boot
        nop
; ---- BIOS parameter block of a 1.44 MB floppy --------------------------
oem_name            db "VUMBOOT "
bytes_per_sector    dw 512
sectors_per_cluster db 1
reserved_sectors    dw 1            ; boot sector + layer, set by the builder
fat_count           db 2
root_entries        dw 224
total_sectors       dw 2880
media_descriptor    db 0F0h
sectors_per_fat     dw 9
sectors_per_track   dw 18
head_count          dw 2
hidden_sectors      dd 0
total_sectors_large dd 0
drive_number        db 0
                    db 0
boot_signature      db 29h
volume_id           dd 19971997h
volume_label        db "VUMINTRO   "
file_system         db "FAT12   "

boot:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 7C00h
        sti
        cld
        mov [drive_number], dl
        ; The layer lies in sectors 2 .. reserved_sectors of cylinder 0,
        ; head 0: within the first track of any geometry the BIOS offers.
        mov bp, 3                   ; tries: a floppy motor may need a spin-up
.read:
        mov ax, layer_segment
        mov es, ax
        xor bx, bx
        mov al, [reserved_sectors]
        dec al
        mov ah, 02h                 ; read sectors
        mov cx, 0002h               ; cylinder 0, sector 2
        xor dh, dh                  ; head 0
        mov dl, [drive_number]
        int 13h
        jnc .loaded
        xor ah, ah                  ; reset the drive, then try again
        int 13h
        dec bp
        jnz .read
        mov si, read_error
.print:
        lodsb
        test al, al
        jz .halt
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp .print
.halt:
        hlt
        jmp .halt
.loaded:
        mov dl, [drive_number]
        jmp layer_segment:0000h

read_error db "Boot disk read error", 0

        times 510 - ($ - $$) db 0
        dw 0AA55h
