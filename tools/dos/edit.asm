; EDIT.COM file: a stand-in for the MS-DOS editor. It cannot change a file: it says so and shows
; the file a screen at a time.
        org 100h
        call command_tail
        call skip_blanks
        push si
        mov si, standin_text
        call puts
        pop si
        cmp byte [si], 0
        je .none
        mov dx, si
.end:   lodsb
        cmp al, ' '
        ja .end
        mov byte [si - 1], 0
        mov ax, 3D00h
        int 21h
        jc .missing
        mov bx, ax
        call page_handle
        call newline
        mov al, 0
        jmp exit_with
.none:  mov al, 0
        jmp exit_with
.missing:
        mov si, missing_text
        call puts
        mov al, 1
        jmp exit_with

standin_text db 'EDIT: this is a stand-in for the MS-DOS editor. It cannot change files;', 13, 10
             db 'it shows the file a screen at a time. Change the file in Windows.', 13, 10
             db 13, 10, 0
missing_text db 'EDIT: the file cannot be opened.', 13, 10, 0

%include "pager.inc"
%include "dosio.inc"
page_buf:
