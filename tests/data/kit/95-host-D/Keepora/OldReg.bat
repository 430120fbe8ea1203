@echo off
Attrib -H -R -S C:\System.dat
If not Exist C:\System.dat goto NOTH
Attrib -H -R -S C:\WINDOWS\System.dat
If exist C:\WINDOWS\System.dat del C:\WINDOWS\System.dat
Attrib -H -R -S C:\WINDOWS\System.da0
If exist C:\WINDOWS\System.da0 del C:\WINDOWS\System.da0
Copy C:\System.dat C:\WINDOWS\System.dat
Copy C:\System.dat C:\WINDOWS\System.da0
Echo     Restarting Windows
C:\keepora\Reboot.com
Goto ENDE
:NOTH
Echo Original Registry not found!
:ENDE
