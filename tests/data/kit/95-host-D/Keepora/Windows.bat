@ECHO OFF
C:\WINDOWS\win.com
