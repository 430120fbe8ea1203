@ECHO OFF
Attrib -S -H -R C:\WINDOWS\System.da0
Attrib -S -H -R C:\WINDOWS\User.da0
Attrib -S -H -R C:\WINDOWS\System.dat
Attrib -S -H -R C:\WINDOWS\User.dat
Copy C:\WINDOWS\System.da0 C:\WINDOWS\System.000
Copy C:\WINDOWS\User.da0 C:\WINDOWS\User.000
Attrib -S -H -R C:\Io.sys
Attrib -S -H -R C:\Msdos.sys
If exist C:\Drvspace.bin Attrib -S -H -R C:\Drvspace.bin
Attrib -S -H -R C:\Keepora\System.da0
Attrib -S -H -R C:\Keepora\User.DA0
Attrib -S -H -R C:\Keepora\Protocol.ini
Attrib -S -H -R C:\Keepora\Io.sys
Attrib -S -H -R C:\Keepora\Msdos.sys
Attrib -S -H -R C:\Keepora\DBlbuff.sys
If exist C:\Keepora\Drvspace.bin Attrib -S -H -R C:\Keepora\Drvspace.bin
Attrib -S -H -R C:\Keepora\Autoexec.bat
Attrib -S -H -R C:\Keepora\Config.sys
Attrib -S -H -R C:\Keepora\System.ini
Attrib -S -H -R C:\Keepora\Ramdrive.sys
Attrib -S -H -R C:\Keepora\Ifshlp.sys
Attrib -S -H -R C:\Keepora\Himem.sys
Attrib -S -H -R C:\Keepora\Win.ini
Attrib -S -H -R C:\Keepora\SAFE
Attrib -S -H -R D:\Io.sys
Attrib -S -H -R D:\Msdos.sys
If exist D:\Drvspace.bin Attrib -S -H -R D:\Drvspace.bin
Copy C:\Keepora\System.da0 C:\WINDOWS\System.dat
Copy C:\Keepora\Dblbuff.sys C:\WINDOWS\Dblbuff.sys
Copy C:\Keepora\User.da0 C:\WINDOWS\User.dat
Copy C:\Keepora\System.da0 C:\WINDOWS\System.da0
Copy C:\Keepora\User.da0 C:\WINDOWS\User.da0
Copy C:\Keepora\Io.sys C:\Io.sys
Copy C:\Keepora\Msdos.sys C:\Msdos.sys
If exist C:\Keepora\Drvspace.bin Copy C:\Keepora\Drvspace.bin C:\Drvspace.bin
Copy C:\Keepora\Win.ini C:\WINDOWS\Win.ini
Copy C:\Keepora\System.ini C:\WINDOWS\System.ini
Copy C:\Keepora\Protocol.ini C:\WINDOWS\Protocol.ini
Copy C:\Keepora\Ifshlp.sys C:\WINDOWS\Ifshlp.sys
Copy C:\Keepora\Ramdrive.sys C:\WINDOWS\Ramdrive.sys
Copy C:\Keepora\Himem.sys C:\WINDOWS\Himem.sys
DEL C:\Autoexec.bat
DEL C:\Config.sys
echo. Would you like to replace the Vmm32.vxd file also?
echo. Do not replace unless Windows has an Vmm32 error
echo. Press Y/N
CHOICE /N
If ERRORLEVEL 2 GOTO VMM
Attrib -S -H -R C:\Keepora\Vmm32.vxd
Attrib -S -H -R C:\WINDOWS\SYSTEM\Vmm32.vxd
Copy C:\Keepora\Vmm32.vxd C:\WINDOWS\SYSTEM\Vmm32.vxd
:VMM
If Exist D:\Config.sys DEL D:\Config.sys
If Exist D:\Autoexec.bat DEL D:\Autoexec.bat
Copy C:\Keepora\Msdos.sys D:\Msdos.sys
Copy C:\Keepora\Io.sys D:\Io.sys
Copy C:\Keepora\Drvspace.bin D:\Drvspace.bin
echo You should use the SCAN and ANTI commands before tring to reboot to Windows
echo. 
echo When you reboot Windows may want to go into Windows in Safe Mode
Echo try choosing Normal.
Echo When you get back into Windows and Windows wants to replace the
Echo Registry, let Windows replace it. Windows will bereplacing it with
Echo the Keepora Backup file.
Echo Your last Registry was renamed to System.000 and User.000
echo. Press the enter key to continue
pause >nul
Echo If you need more help to restore your system, return here to the
Choice Keepora directory and type HELP. Do you want to see the help file now
If ERRORLEVEL 2 GOTO RBOOT
HELP
GOTO ENDE
:RBOOT
Reboot
:ENDE
