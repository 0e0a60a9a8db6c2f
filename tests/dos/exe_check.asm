; EXECHECK.EXE: an MZ program that ends with return code 42 only when it
; was loaded as DOS loads an .EXE: its one relocation applied (the data
; segment it reads 42 from), entered at the header's CS:IP (one paragraph
; into the load image) with the header's SS:SP (a stack in the extra
; memory after the image). Any other load ends it with 1, or not at all.
        cpu 386
        bits 16
        org 0

header:
        db "MZ"
        dw file_bytes % 512             ; bytes in the last page
        dw (file_bytes + 511) / 512     ; pages
        dw 1                            ; relocations
        dw (image - header) / 16        ; the header's paragraphs
        dw 20h                          ; least extra paragraphs: the stack
        dw 0FFFFh
        dw stack_paragraph              ; SS, from the load segment
        dw stack_bytes                  ; SP
        dw 0
        dw entry - code                 ; IP
        dw code_paragraph               ; CS, from the load segment
        dw relocation - header
        dw 0
relocation:
        dw patch - code + 1, code_paragraph  ; the word the mov below loads
        align 16, db 0

image:
        times 16 db 0                   ; a paragraph before the code
code:
entry:
patch:  mov ax, data_paragraph          ; + the load segment, once relocated
        mov ds, ax
        mov cx, ss
        sub cx, ax
        cmp cx, stack_paragraph - data_paragraph
        jne .wrong
        push word [value - data]
        pop bx
        cmp sp, stack_bytes
        jne .wrong
        mov al, bl
        mov ah, 4Ch
        int 21h
.wrong:
        mov ax, 4C01h
        int 21h
        align 16, db 0
data:
value   dw 42
        align 16, db 0
image_end:

file_bytes      equ image_end - header
code_paragraph  equ (code - image) / 16
data_paragraph  equ (data - image) / 16
stack_paragraph equ (image_end - image) / 16
stack_bytes     equ 200h
