; REBOOT.COM: restarts the computer (a warm start, as Ctrl+Alt+Del does). In the machine's DOS
; session the restart ends the session.
        org 100h
        mov ax, 40h
        mov ds, ax
        mov word [72h], 1234h   ; warm start: skip the memory test
        jmp 0FFFFh:0000h
