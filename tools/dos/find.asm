; FIND.EXE [/V] [/C] [/N] [/I] "string" [file ...]
; Shows the lines of each file (or of standard input) that hold the string: /V the lines that do
; not, /C only their count, /N with their line numbers, /I without regard to case. Error level 0
; when a line was found, 1 when none was, 2 on an error.
        org 100h
        call command_tail
.switch:
        call skip_blanks
        cmp byte [si], '/'
        jne .string
        mov al, [si + 1]
        call upcase
        add si, 2
        cmp al, 'V'
        je .v
        cmp al, 'C'
        je .c
        cmp al, 'N'
        je .n
        cmp al, 'I'
        je .i
        jmp bad_usage
.v:     mov byte [opt_v], 1
        jmp .switch
.c:     mov byte [opt_c], 1
        jmp .switch
.n:     mov byte [opt_n], 1
        jmp .switch
.i:     mov byte [opt_i], 1
        jmp .switch
.string:
        cmp byte [si], '"'
        je .s0
        jmp bad_usage
.s0:    inc si
        mov di, needle
        xor cx, cx
.s1:    lodsb
        or al, al
        jnz .s2
        jmp bad_usage
.s2:    cmp al, '"'
        je .s3
        cmp cx, 127
        jb .s2a
        jmp bad_usage
.s2a:   stosb
        inc cx
        jmp .s1
.s3:    mov [needle_len], cx
        mov byte [di], 0
        cmp byte [opt_i], 0
        je .files
        mov di, needle
        call upcase_buffer
.files: call skip_blanks
        cmp byte [si], 0
        jne .file
        cmp byte [any_file], 0
        jne .end
        xor bx, bx              ; no file: standard input, without a heading
        mov byte [heading], 0
        call search_handle
.end:   mov al, [result]
        jmp exit_with
.file:  mov byte [any_file], 1
        mov dx, si
.f1:    lodsb
        cmp al, ' '
        ja .f1
        mov [name_end], al      ; 0 when the name ends the line
        mov byte [si - 1], 0
        push si
        mov [file_name], dx
        mov ax, 3D00h
        int 21h
        jc .missing
        mov bx, ax
        mov byte [heading], 1
        call search_handle
        mov ah, 3Eh
        int 21h
        pop si
        cmp byte [name_end], 0
        je .end
        jmp .files
.missing:
        mov si, missing_text
        call puts
        mov si, [file_name]
        call puts
        call newline
        mov byte [result], 2
        pop si
        jmp .end

; Searches the lines of handle BX.
search_handle:
        mov [in_handle], bx
        mov word [line_no], 0
        mov word [hits], 0
        mov word [buf_len], 0
        mov word [buf_pos], 0
        mov byte [eof_seen], 0
        cmp byte [heading], 0
        je .lines
        mov si, dashes
        call puts
        mov si, [file_name]
        call puts
        cmp byte [opt_c], 0
        jne .lines
        call newline
.lines: call read_line
        jc .done
        inc word [line_no]
        call line_matches       ; ZF set when the string is in the line
        mov al, 0
        jnz .test
        mov al, 1
.test:  xor al, [opt_v]
        jz .lines
        inc word [hits]
        cmp byte [result], 2
        je .shown
        mov byte [result], 0
.shown: cmp byte [opt_c], 0
        jne .lines
        cmp byte [opt_n], 0
        je .text
        mov dl, '['
        call putc
        mov ax, [line_no]
        call put_number
        mov dl, ']'
        call putc
.text:  mov si, line
        call puts
        call newline
        jmp .lines
.done:  cmp byte [opt_c], 0
        je .ret
        cmp byte [heading], 0
        je .count
        mov dl, ':'
        call putc
        mov dl, ' '
        call putc
.count: mov ax, [hits]
        call put_number
        call newline
.ret:   ret

; Reads the next line of in_handle into line (zero-terminated, without CR LF); CF at the end.
read_line:
        mov di, line
        xor cx, cx              ; characters kept
        mov byte [got_any], 0
.next:  cmp byte [eof_seen], 0
        jne .eof
        mov si, [buf_pos]
        cmp si, [buf_len]
        jb .have
        push cx
        mov ah, 3Fh
        mov bx, [in_handle]
        mov cx, 512
        mov dx, buffer
        int 21h
        pop cx
        jc .eof
        or ax, ax
        jz .eof
        mov [buf_len], ax
        mov word [buf_pos], 0
        xor si, si
.have:  mov al, [buffer + si]
        inc word [buf_pos]
        cmp al, 1Ah             ; end-of-file mark: nothing after it counts
        jne .take
        mov byte [eof_seen], 1
        jmp .eof
.take:  mov byte [got_any], 1
        cmp al, 10
        je .end
        cmp al, 13
        je .next
        cmp cx, 510
        jae .next               ; longer lines are cut
        stosb
        inc cx
        jmp .next
.eof:   cmp byte [got_any], 0
        je .none
        mov byte [eof_seen], 1  ; the last line had no line end
.end:   mov byte [di], 0
        clc
        ret
.none:  stc
        ret

; ZF set when needle occurs in line (without regard to case with /I).
line_matches:
        mov si, line
        mov di, compare
.copy:  lodsb
        stosb
        or al, al
        jnz .copy
        cmp byte [opt_i], 0
        je .scan
        mov di, compare
        call upcase_buffer
.scan:  mov cx, [needle_len]
        jcxz .yes
        mov bx, compare
.at:    cmp byte [bx], 0
        je .no
        mov si, bx
        mov di, needle
        push cx
        repe cmpsb
        pop cx
        je .yes
        inc bx
        jmp .at
.yes:   xor ax, ax              ; sets ZF
        ret
.no:    or sp, sp               ; clears ZF
        ret

; Upper-cases the zero-terminated text at DI.
upcase_buffer:
.next:  mov al, [di]
        or al, al
        jz .done
        call upcase
        mov [di], al
        inc di
        jmp .next
.done:  ret

; Writes AX in decimal.
put_number:
        mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        or ax, ax
        jnz .div
.out:   pop dx
        add dl, '0'
        call putc
        loop .out
        ret

bad_usage:
        mov si, usage_text
        call puts
        mov al, 2
        jmp exit_with

opt_v      db 0
opt_c      db 0
opt_n      db 0
opt_i      db 0
any_file   db 0
heading    db 0
got_any    db 0
eof_seen   db 0
name_end   db 0
result     db 1
in_handle  dw 0
line_no    dw 0
hits       dw 0
buf_len    dw 0
buf_pos    dw 0
needle_len dw 0
file_name  dw 0
dashes     db 13, 10, '---------- ', 0
usage_text db 'FIND: Parameter format not correct. Use FIND [/V] [/C] [/N] [/I] "string" [file]', 13, 10, 0
missing_text db 'File not found - ', 0

%include "dosio.inc"

needle:    times 128 db 0
line:      times 512 db 0
compare:   times 512 db 0
buffer:
