@ECHO OFF
Echo    Keepora 2001 will open the Bootlog
Echo         press enter to start
Pause >nul
More C:\Bootlog.txt
