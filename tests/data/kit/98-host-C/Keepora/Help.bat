@echo off
Echo.
Echo.
Echo   If you have just used the Keepora command, Keepora has replaced
Echo   your system files and deLeted the Autoexec.bat and the Config.sys files
Echo   Keepora can replace these files later when you backup.
Echo.
Echo.
Echo   If this procedure fails return to this file by typing the word HELP.
Echo   Then read all the commands below to find the one you need.
Echo   If you have an IOS error you will need to create a new Bootlog and
Echo   and use the IOSERROR command to find the files that are causing this
Echo   problem.
Echo. 
Echo. 
Echo   You will find a list of commands below that are available to you
Echo   at the  C:\Keepora prompt. To return here later Type the word HELP
Echo   If the Keepora command does not get you to boot to Windows use the
Echo   Bootlog command and look for files with the 002 & 0016 codes.
Echo   This will be the cause of the problem.
Echo. 
Echo    If you are still locked out of Windows after reading and following the
Echo    information in the restore command you may contact us for tech support
Echo    at support@keepora.example
Echo. 
pause >nul
Echo. 
Echo. 
Echo   Type this word       It will produce
Echo   At the Keepora        this result
Echo directory
Echo. 
Echo. 
Echo. 
Echo Anti   This will start the virus scanner. This is as good
Echo    a place as any to start looking for problems. This
Echo            utility will even tell you what files have changed.
Echo          This can be useful in finding files that may have
Echo       become corrupted
Echo. 
Echo Bootlog    This will bring up the Bootlog for viewing. Create
Echo    a new Bootlog by rebooting and pressing the F8 key
Echo    then select Log \ Bootlog. This will tell you what
Echo    file Windows cannot load that is causing the
Echo    locked out. This is the ideal tool for IOS Errors
Echo.
Echo Help   This will display this this file If you need to review
Echo Again later
Echo. 
Echo. 
Echo   ___more___
Pause >nul
Echo. 
Echo. 
Echo IOSERROR After you have created a new bootlog as described in the
Echo            Bootlog command use this command to find the files
Echo            that Windows cannot load that are causing the problem.
Echo. 
Echo MSD      This will start the MS Diagnosic tool. This tool if used
Echo    carefully can show you most hardware problems. Start here
Echo    If you suspect a problem with a sound card or other hardware.
Echo. 
Echo Oldreg This will install a Copy of the Registry created the last
Echo    time you installed Windows. Try using the Keepora and
Echo    Keepora1 commands first If you have a Registry problem
Echo. 
Echo Restore    This will bring up the restore file for viewing. It will
Echo    take you step by step to get you back into Windows.'s
Echo    It will also tell you how to recover after using the
Echo    the Keepora command, and walk you through restoring from
Echo    a crash that is not caused by a corrupted Registry.
Echo. 
Echo Scan   This will start Scandisk to repair any hard drive errors.
Echo    It should be used as one of the first steps in
Echo    recovering from a crash or corrupted Registry.
Echo. 
Echo   ___more__
Pause >nul
Echo. 
Echo. 
Echo System   This command will create a system disk from DOS. Insert a
Echo          diskette into drive A: and then type the word SYSTEM at the
Echo          Keepora directory. After the diskette is made you can learn
Echo          what each file does by typing the name of the file and then
Echo          a space and /?. Example: A:\Regedit /?
Echo. 
Echo Windows    Use this command If you have an IOS error that is
Echo    stopping you from get into Windows. Be sure to log
Echo    a new bootlog first then return to the Keepora
Echo        directory and use this command to get into Windows.
Echo           You can read the bootlog and make repairs once
Echo    you have booted to Windows, many repairs can also
Echo        be done from DOS. This command only works If Windows
Echo        has already started to load.
Echo. 
Echo Keepora    This will restore all system files with the current
Echo    backup files and bring up this file for viewing.
Echo. 
Echo  __MORE__
pause >nul
Echo. 
Echo 
Echo Keepora1   This will replace the Registry with the Registry
Echo        stored in Keepora's safe. This command should only
Echo    be used after you have used the Keepora Command.
Echo. 
Echo. 
Echo. 
Echo Winstall   If you have placed your cabinet files on the hard
Echo    drive and selected this option, this will start
Echo        the setup program for Windows 95/98/ME. This is your
Echo    last hope of recovering without formating. If you
Echo        have an IOS error reinstalling Windows may not
Echo        fix the problem.
Echo. 
Echo   __End__
Echo     Do you want to reboot now? Y/N
CHOICE /N
If ERRORLEVEL 2 GOTO NO
If ERRORLEVEL 1 GOTO YES
:YES
reboot
:NO
