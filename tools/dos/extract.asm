; EXTRACT.EXE: a stand-in. Cabinets are unpacked on the Windows side of the machine; this MS-DOS
; program only says so and ends with error level 1.
        org 100h
        mov si, standin_text
        call puts
        mov al, 1
        jmp exit_with

standin_text db 'EXTRACT: this is a stand-in that cannot unpack cabinets at the MS-DOS prompt.', 13, 10
             db 'Unpack cabinet files in Windows.', 13, 10, 0

%include "dosio.inc"
