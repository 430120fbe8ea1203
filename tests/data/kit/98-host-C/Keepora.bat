@echo off
C:\Keepora\Choice Do you want to restore your system files?
If ERRORLEVEL 2 GOTO NOGO
CD\Keepora
Keepora
:NOGO
