@echo off
Attrib -H -R -S C:\System.1st
If not Exist C:\System.1st goto NOTH
Attrib -H -R -S C:\WINDOWS\System.dat
If exist C:\WINDOWS\System.dat del C:\WINDOWS\System.dat
Copy C:\System.1st C:\WINDOWS\System.dat
Echo     Restarting Windows
C:\keepora\Reboot.com
Goto ENDE
:NOTH
Echo Original Registry not found!
:ENDE
