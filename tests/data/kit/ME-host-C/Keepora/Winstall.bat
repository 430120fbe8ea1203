@Echo Off
C:\WINDOWS\Options\Cabs\Setup.exe
