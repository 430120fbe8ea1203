@ECHO OFF
echo You should use the Keepora command first
echo If you have not press N and then type KEEPORA
echo If you wish to continue press Y
 CHOICE /N
If ERRORLEVEL 2 GOTO NO
If ERRORLEVEL 1 GOTO YES
:YES
Attrib -S -H -R C:\Keepora\SAFE
Attrib -S -H -R C:\Keepora\SAFE\System.da0
Attrib -S -H -R C:\Keepora\SAFE\User.da0
Attrib -S -H -R C:\Keepora\SAFE\System.ini
Attrib -S -H -R C:\Keepora\SAFE\Win.ini
Attrib -S -H -R C:\WINDOWS\System.dat
Attrib -S -H -R C:\WINDOWS\User.dat
Copy C:\WINDOWS\System.dat C:\WINDOWS\System.001
Copy C:\WINDOWS\User.dat C:\WINDOWS\User.001
Del C:\WINDOWS\System.dat
Del C:\WINDOWS\User.dat
Copy C:\Keepora\SAFE\System.da0 C:\WINDOWS\System.dat
Copy C:\Keepora\SAFE\User.da0 C:\WINDOWS\User.dat
Copy C:\Keepora\SAFE\System.ini C:\WINDOWS\System.ini
Copy C:\Keepora\SAFE\Win.ini C:\WINDOWS\Win.ini
Echo     Restarting Windows
Reboot
:NO
