@echo off
Attrib -H -R -S C:\System.1st
If not Exist C:\System.1st goto NOTH
Attrib -H -R -S C:\WINDOWS\System.dat
If exist C:\WINDOWS\System.dat del C:\WINDOWS\System.dat
Attrib -H -R -S C:\WINDOWS\Classes.dat
If exist C:\WINDOWS\Classes.dat del C:\WINDOWS\Classes.dat
Attrib -H -R -S C:\Classes.1st
Copy C:\Classes.1st C:\WINDOWS\Classes.dat
Copy C:\System.1st C:\WINDOWS\System.dat
Echo     Restarting Windows
C:\keepora\Reboot.com
Goto ENDE
:NOTH
Echo Original Registry not found!
:ENDE
