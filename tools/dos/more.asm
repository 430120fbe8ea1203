; MORE.COM [file]: shows a file, or standard input, a screen at a time.
        org 100h
        call command_tail
        call skip_blanks
        xor bx, bx              ; standard input
        cmp byte [si], 0
        je .show
        mov dx, si
.end:   lodsb                   ; the name ends at a blank
        cmp al, ' '
        ja .end
        mov byte [si - 1], 0
        mov ax, 3D00h
        int 21h
        jc .missing
        mov bx, ax
.show:  call page_handle
        mov al, 0
        jmp exit_with
.missing:
        mov si, missing_text
        call puts
        mov al, 1
        jmp exit_with

missing_text db 'Cannot access file', 13, 10, 0

%include "pager.inc"
%include "dosio.inc"
page_buf:
