@ECHO OFF

Echo   Keepora 2001 will now start the virus scanner
Echo       press enter to start
echo 
echo  You may find that the scanner will report files have changed
echo  Do not deLete any files yets, If it is a System file you may
echo  click update or continue for now, Do not remove the any files
echo  in C:\Keepora or any of the following files, there have been
echo  replace by Keepora.
echo  System.ini, Win.ini, System.dat, User.dat, Dblbuff.sys, Ifshlp.sys
echo  Himem.sys, Config.sys, Msdos.sys,Dblspace.ini, Drvspace.bin, IO.sys
pause >nul
echo When the scanner has finished you can review the report
echo by typing this: EDIT C:\MSAV.RPT
echo you can also view this report in Windows using the Keepora
echo interface and selecting FILES and then VIEW VIRUS REPORT
echo 
echo This report will also tell you files that have changed
echo their Checksum's since you made the first report using the
echo System Report feature
Pause >nul
C:\WINDOWS\Command\Msav.exe
