@ECHO OFF
Echo    Keepora 2001 will now start Scandisk
Echo           press enter to start
Pause >nul
C:\WINDOWS\Command\scandisk.exe
