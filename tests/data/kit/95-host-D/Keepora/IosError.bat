@echo off
Echo You will need to create a current Bootlog If you have.
echo not done so already. To create a bootlog, you will need
echo to reboot and then when you see the message displaying:
echo STARTING WINDOW 95 click the f8 button and then select
echo Log /Bootlog
echo
echo
echo To reboot and create a bootlog press N
echo If you already created a current bootlog press Y
 CHOICE /N
If ERRORLEVEL 2 GOTO OUT
If ERRORLEVEL 1 GOTO YES
:YES
echo. After you have finished reading this press Enter
echo. to continue. Keepora will display the Failed files.
echo.
echo. If you find in the coming screens that you have
echo. a lot of fonts that failed, this will probably be the
echo. the cause of your IOS error. Keepora will use the Windows command
echo. to get into Windows. If Keepora fails turn off your computer
echo. for a few seconds and then turn it back on If you are returned
echo. to the DOS prompt return to the Keepora directory and then use the
echo. Windows command, type: Windows
pause >nul
find /N "Fail" C:\Bootlog.txt
Echo. _MORE_
pause >nul
find /N "fail" C:\Bootlog.txt
echo. _MORE_
pause >nul
find /N "FAIL" C:\Bootlog.txt
Echo. _End_  Do you want to try starting Windows now Y/N
 CHOICE /N
If ERRORLEVEL 2 GOTO NO
If ERRORLEVEL 1 GOTO BOT
:OUT
Reboot
GOTO NO
:BOT
Windows.bat
:NO
