; KEYFEED.COM KEYS [MARKER [SCREENS]]: types the bytes of the file KEYS, one key each, whenever a program
; asks the keyboard (BIOS interrupt 16h) for a key, and stays resident. The machine's DOS session
; loads it to press the keys it was given. When a program waits for a key after the last one:
; without MARKER the keyboard answers again; with MARKER (a session without a window) it writes
; that file, so that the session can say so, and restarts the computer, which ends the session
; instead of waiting for ever. With SCREENS as well, the text screen (80 by 25 characters) is
; added to that file each time a program asks for a key, and once more when the keys run out, so
; that the session can show what was on the screen.
        org 100h
        jmp install

old16   dd 0
pos     dw 0
count   dw 0
marker  times 80 db 0
screens times 80 db 0
ranout  db 13, 10, 'The scripted keys ran out: the DOS session ends.', 13, 10, '$'

handler:
        cmp ah, 00h
        je .read
        cmp ah, 10h
        je .read
        cmp ah, 01h
        je .peek
        cmp ah, 11h
        je .peek
.chain: jmp far [cs:old16]
.read:  call save_screen
        push si
        mov si, [cs:pos]
        cmp si, [cs:count]
        jb .next
        cmp byte [cs:marker], 0
        jne exhausted
        pop si
        jmp .chain
.next:  inc word [cs:pos]
        call key_at
        pop si
        iret
.peek:  push si
        mov si, [cs:pos]
        cmp si, [cs:count]
        jae .none
        call key_at
        pop si
        ; a key is there: clear ZF in the caller's flags
        push bp
        mov bp, sp
        and word [bp + 6], 0FFBFh
        pop bp
        iret
.none:  pop si
        jmp .chain

; AX = the key at offset SI of the keys: the character and a scan code for the keys that need one.
key_at:
        mov al, [cs:keys + si]
        xor ah, ah
        cmp al, 13
        jne .esc
        mov ah, 1Ch
        ret
.esc:   cmp al, 27
        jne .bs
        mov ah, 01h
        ret
.bs:    cmp al, 8
        jne .tab
        mov ah, 0Eh
        ret
.tab:   cmp al, 9
        jne .done
        mov ah, 0Fh
.done:  ret

; Adds the text screen's characters to the SCREENS file (nothing without one). Keeps every
; register.
save_screen:
        cmp byte [cs:screens], 0
        jne .save
        ret
.save:  push ax
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        push cs
        pop ds
        mov ax, 3D01h           ; open the file for writing, or make it
        mov dx, screens
        int 21h
        jnc .opened
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .out
.opened:
        mov bx, ax
        mov ax, 4202h           ; to its end
        xor cx, cx
        xor dx, dx
        int 21h
        mov ax, 0B800h          ; the characters of the text screen, without their colours
        mov ds, ax
        xor si, si
        push cs
        pop es
        mov di, scrbuf
        mov cx, 2000
        cld
.copy:  lodsw
        stosb
        loop .copy
        push cs
        pop ds
        mov ah, 40h
        mov cx, 2000
        mov dx, scrbuf
        int 21h
        mov ah, 3Eh
        int 21h
.out:   pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        ret

exhausted:
        sti
        call save_screen
        push cs
        pop ds
        mov ah, 09h
        mov dx, ranout
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, marker
        int 21h
        jc .boot
        mov bx, ax
        mov ah, 3Eh
        int 21h
.boot:  mov ax, 40h
        mov ds, ax
        mov word [72h], 1234h
        jmp 0FFFFh:0000h

KEYS_MAX equ 8192
scrbuf  equ keys + KEYS_MAX     ; one screen's characters, resident after the keys

install:
        call command_tail
        call skip_blanks
        cmp byte [si], 0
        je usage
        mov dx, si              ; DX = the keys file's name
.name1: lodsb
        cmp al, ' '
        je .end1
        cmp al, 0
        jne .name1
        dec si                  ; no marker: SI stays on the end of the line
        jmp .ended
.end1:  mov byte [si - 1], 0
.ended: call skip_blanks
        mov di, marker
        mov cx, 79
.name2: lodsb
        cmp al, ' '
        je .end2
        cmp al, 0
        je .end2
        stosb
        loop .name2
.end2:  mov byte [di], 0
        dec si                  ; the blank or the end that ended the marker
        call skip_blanks
        mov di, screens
        mov cx, 79
.name3: lodsb
        cmp al, ' '
        je .end3
        cmp al, 0
        je .end3
        stosb
        loop .name3
.end3:  mov byte [di], 0
        ; read the keys
        mov ax, 3D00h
        int 21h
        jc cannot_read
        mov bx, ax
        mov ah, 3Fh
        mov cx, KEYS_MAX
        mov dx, keys
        int 21h
        jc cannot_read
        mov [count], ax
        mov ah, 3Eh
        int 21h
        ; hook the keyboard interrupt
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov ax, 2516h
        mov dx, handler
        int 21h
        ; stay resident with the keys
        mov dx, scrbuf + 2000 + 15
        mov cl, 4
        shr dx, cl
        mov ax, 3100h
        int 21h

usage:
        mov si, usage_text
        call puts
        mov al, 2
        jmp exit_with
cannot_read:
        mov si, read_text
        call puts
        mov al, 1
        jmp exit_with

usage_text db 'Usage: KEYFEED KEYS-FILE [MARKER-FILE [SCREENS-FILE]]', 13, 10, 0
read_text  db 'KEYFEED: cannot read the keys file', 13, 10, 0

%include "dosio.inc"

; The keys are read here, after the installer, and stay resident with the handler.
keys:
