; CHOICE.COM [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]
; Shows the text and the keys ("Continue[Y,N]?"), waits for one of the keys and ends with its
; place in the list as the error level (1 for the first). /C sets the keys (Y and N when not
; given), /N leaves the key list out of the prompt, /S tells upper and lower case apart, /T
; answers c by itself after nn seconds. An unknown switch, or a /T key that is not one of the keys,
; ends at once with error level 255.
        org 100h
        call command_tail
.switch:
        call skip_blanks
        cmp byte [si], '/'
        jne .text
        mov al, [si + 1]
        call upcase
        add si, 2
        cmp al, 'C'
        je .keys
        cmp al, 'N'
        je .nolist
        cmp al, 'S'
        je .case
        cmp al, 'T'
        je .timeout
        jmp bad_switch
.nolist:
        mov byte [show_list], 0
        jmp .switch
.case:  mov byte [case_sensitive], 1
        jmp .switch
.keys:  cmp byte [si], ':'
        jne .keys1
        inc si
.keys1: mov di, choices
        xor cx, cx
.keys2: mov al, [si]
        cmp al, ' '
        jbe .keys3
        cmp al, '/'
        je .keys3
        cmp cx, 32
        jae bad_switch
        stosb
        inc cx
        inc si
        jmp .keys2
.keys3: or cx, cx
        jnz .keys4
        jmp bad_switch
.keys4: mov byte [di], 0
        jmp .switch
.timeout:
        cmp byte [si], ':'
        jne .t1
        inc si
.t1:    mov al, [si]
        or al, al
        jz bad_switch
        mov [default_key], al
        cmp byte [si + 1], ','
        jne bad_switch
        add si, 2
        xor ax, ax
        mov cx, 0
.t2:    mov bl, [si]
        sub bl, '0'
        cmp bl, 9
        ja .t3
        mov ax, 10
        mul cx
        xor bh, bh
        add ax, bx
        mov cx, ax
        inc si
        jmp .t2
.t3:    cmp cx, 99
        ja bad_switch
        mov [timeout_seconds], cx
        mov byte [has_timeout], 1
        jmp .switch

.text:  ; without /S the keys are upper case
        cmp byte [case_sensitive], 0
        jne .default
        mov di, choices
.up:    mov al, [di]
        or al, al
        jz .updef
        call upcase
        mov [di], al
        inc di
        jmp .up
.updef: mov al, [default_key]
        call upcase
        mov [default_key], al
.default: ; a /T key that is not offered could never answer: refuse it before waiting
        cmp byte [has_timeout], 0
        je .prompt
        mov al, [default_key]
        mov si, choices
.dnext: mov ah, [si]
        or ah, ah
        jz bad_default
        cmp ah, al
        je .prompt
        inc si
        jmp .dnext
.prompt:
        call puts               ; the text (the rest of the line)
        cmp byte [show_list], 0
        je .wait
        mov dl, '['
        call putc
        mov si, choices
.list:  lodsb
        mov dl, al
        call putc
        cmp byte [si], 0
        je .listend
        mov dl, ','
        call putc
        jmp .list
.listend:
        mov dl, ']'
        call putc
        mov dl, '?'
        call putc

.wait:  ; with a timeout, the default key answers when no key comes in time
        cmp byte [has_timeout], 0
        je .read
        call read_with_timeout
        jmp .check
.read:  mov ah, 08h
        int 21h
        or al, al
        jnz .check
        mov ah, 08h             ; an extended key: drop its second byte
        int 21h
        jmp .wait
.check: cmp byte [case_sensitive], 0
        jne .find
        call upcase
.find:  mov si, choices
        mov bl, 1
.next:  mov ah, [si]
        or ah, ah
        jz .wrong
        cmp ah, al
        je .found
        inc si
        inc bl
        jmp .next
.wrong: mov dl, 7               ; a key that is not offered: beep and wait again
        call putc
        jmp .wait
.found: mov dl, al
        call putc
        call newline
        mov al, bl
        jmp exit_with

; Waits up to timeout_seconds for a key; AL = the key, or the default key when none came.
read_with_timeout:
        mov ax, [timeout_seconds]
        mov cx, 18              ; about 18.2 ticks a second
        mul cx
        mov cx, ax
        push es
        mov ax, 40h
        mov es, ax
        mov dx, [es:6Ch]
.poll:  mov ah, 0Bh
        int 21h
        or al, al
        jnz .key
        mov ax, [es:6Ch]
        sub ax, dx
        cmp ax, cx
        jb .poll
        pop es
        mov al, [default_key]
        ret
.key:   pop es
        mov ah, 08h
        int 21h
        ret

bad_default:
        mov si, default_text
        call puts
        mov al, 255
        jmp exit_with

bad_switch:
        mov si, bad_text
        call puts
        mov al, 255
        jmp exit_with

show_list       db 1
case_sensitive  db 0
has_timeout     db 0
default_key     db 'Y'
timeout_seconds dw 0
choices         db 'YN', 0
                times 31 db 0
bad_text        db 'CHOICE: invalid switch. Expected /C[:]choices, /N, /S, /T[:]c,nn', 13, 10, 0
default_text    db 'CHOICE: timeout default not in specified (or default) choices.', 13, 10, 0

%include "dosio.inc"
