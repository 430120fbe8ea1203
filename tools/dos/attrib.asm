; ATTRIB.EXE [+R|-R] [+A|-A] [+S|-S] [+H|-H] [path]
; Shows, or changes, the attributes of the files that path names (wildcards allowed; *.* in the
; current folder when no path is given). As on MS-DOS, a hidden or system file keeps its
; attributes unless the command names that attribute too ("Not resetting hidden file").
        org 100h
        call command_tail
.arg:   call skip_blanks
        mov al, [si]
        or al, al
        jz .run
        cmp al, '+'
        je .flag
        cmp al, '-'
        je .flag
        cmp al, '/'
        je .switch
        mov [path], si          ; the path: up to the next blank
.p1:    lodsb
        cmp al, ' '
        ja .p1
        mov byte [si - 1], 0
        cmp al, 0
        je .run
        jmp .arg
.switch:
        add si, 2               ; /S (subfolders) is not supported: say so
        mov si, subdir_text
        call puts
        mov al, 1
        jmp exit_with
.flag:  mov ah, [si + 1]
        xchg al, ah
        call upcase
        xchg al, ah
        mov bl, 1
        cmp ah, 'R'
        je .bit
        mov bl, 2
        cmp ah, 'H'
        je .bit
        mov bl, 4
        cmp ah, 'S'
        je .bit
        mov bl, 20h
        cmp ah, 'A'
        je .bit
        mov si, bad_text
        call puts
        mov al, 2
        jmp exit_with
.bit:   or [named], bl
        cmp al, '+'
        jne .clear
        or [set_bits], bl
        not bl
        and [clear_bits], bl
        jmp .next
.clear: or [clear_bits], bl
        not bl
        and [set_bits], bl
.next:  add si, 2
        jmp .arg

.run:   ; the folder part of the path prefixes each name found
        mov si, [path]
        mov di, prefix
        mov bx, prefix          ; just past the last \ or :
.c1:    lodsb
        stosb
        cmp al, '\'
        je .c2
        cmp al, ':'
        jne .c3
.c2:    mov bx, di
.c3:    or al, al
        jnz .c1
        mov [prefix_end], bx
        mov ah, 1Ah             ; the search record
        mov dx, dta
        int 21h
        mov ah, 4Eh
        mov cx, 27h             ; hidden, system and archive files too
        mov dx, [path]
        int 21h
        jc .notfound
.each:  call one_file
        mov ah, 4Fh
        int 21h
        jnc .each
        mov al, [result]
        jmp exit_with
.notfound:
        mov si, notfound_text
        call puts
        mov si, [path]
        call puts
        call newline
        mov al, 1
        jmp exit_with

; The file of the search record: shown, or changed.
one_file:
        mov si, dta + 1Eh       ; name
        mov di, [prefix_end]
.n1:    lodsb
        stosb
        or al, al
        jnz .n1
        mov al, [dta + 15h]     ; attributes
        mov ah, [set_bits]
        or ah, [clear_bits]
        jnz .change
        ; show: A at column 1, S H R at 4 to 6, the path at 12
        mov di, line
        mov cx, 11
        push ax
        mov al, ' '
        rep stosb
        pop ax
        test al, 20h
        jz .s
        mov byte [line], 'A'
.s:     test al, 4
        jz .h
        mov byte [line + 3], 'S'
.h:     test al, 2
        jz .r
        mov byte [line + 4], 'H'
.r:     test al, 1
        jz .show
        mov byte [line + 5], 'R'
.show:  mov si, line
        call puts
        mov si, prefix
        call puts
        call newline
        ret
.change:
        test al, 4
        jz .hidden
        test byte [named], 4
        jnz .hidden
        mov si, system_text
        jmp .refuse
.hidden:
        test al, 2
        jz .apply
        test byte [named], 2
        jnz .apply
        mov si, hidden_text
.refuse:
        call puts
        mov si, prefix
        call puts
        call newline
        ret
.apply: mov cl, [clear_bits]
        not cl
        and al, cl
        or al, [set_bits]
        and al, 27h
        xor ch, ch
        mov cl, al
        mov ax, 4301h
        mov dx, prefix
        int 21h
        jnc .done
        mov si, denied_text
        call puts
        mov si, prefix
        call puts
        call newline
        mov byte [result], 1
.done:  ret

path        dw all_files
prefix_end  dw 0
set_bits    db 0
clear_bits  db 0
named       db 0
result      db 0
all_files   db '*.*', 0
notfound_text db 'File not found - ', 0
system_text db 'Not resetting system file ', 0
hidden_text db 'Not resetting hidden file ', 0
denied_text db 'Access denied - ', 0
bad_text    db 'Invalid switch - use +R -R +A -A +S -S +H -H', 13, 10, 0
subdir_text db 'ATTRIB: /S (subfolders) is not supported by this ATTRIB', 13, 10, 0

%include "dosio.inc"

dta:    times 64 db 0
line:   times 12 db 0
prefix: times 160 db 0
