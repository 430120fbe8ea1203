/*
 * Holds the rescue batch files as tables of lines, each line tagged with a When condition, and
 * turns a table into text. Render calls RenderLines, which walks a table in order. It keeps each
 * line whose condition Holds for the given KitFacts and passes it through Substitute, which
 * replaces markers such as <W> with the matching fact's text. Render then ends every kept line
 * with CR LF. The accessor functions hand out spans over the static tables, so a caller picks a
 * file by its accessor and renders it with one KitFacts.
 */
#include "Safe/KitFiles.h"

#include <array>

namespace keepora::safe::kit {

namespace {

// Each table lists the lines of one file in order; consecutive lines with the same condition form
// one block of the file.

constexpr KitLine kLauncher[] = {
    {When::Always, "@echo off"},
    {When::Always, "C:\\Keepora\\Choice Do you want to restore your system files?"},
    {When::Always, "If ERRORLEVEL 2 GOTO NOGO"},
    {When::Always, "CD\\Keepora"},
    {When::Always, "Keepora"},
    {When::Always, ":NOGO"},
};

// The main restore script. It clears attributes and copies the files named by <RS> and <RU> to
// System.000 and User.000 (on ME Classes.dat also goes to Classes.000). It then copies each backup
// in C:\Keepora over the live file and deletes C:\Autoexec.bat and C:\Config.sys. Next it offers
// to replace Vmm32.vxd and, when the host is not C, repeats the boot-file work on the host drive.
// It ends by offering help or a reboot. Each GOTO shares its target label's condition, so no
// rendered jump lacks its label.
constexpr KitLine kKeepora[] = {
    {When::Always, "@ECHO OFF"},
    {When::Edition95, "Attrib -S -H -R <W>\\System.da0"},
    {When::Edition95, "Attrib -S -H -R <W>\\User.da0"},
    {When::EditionME, "Attrib -S -H -R <W>\\Classes.dat"},
    {When::EditionME, "Copy <W>\\Classes.dat <W>\\Classes.000"},
    {When::EditionME, "Attrib -S -H -R C:\\Keepora\\Classes.da0"},
    {When::WindowsDirHidden, "Attrib -H <W>"},
    {When::WindowsDirHiddenReadOnly, "Attrib -H -R <W>"},
    {When::Edition98, "If not exist <W>\\Scanregw.exe GOTO NOGO"},
    {When::Edition98, " CHOICE Do you want to disable the Windows Registry scanner (recommended)?"},
    {When::Edition98, "If ERRORLEVEL 2 GOTO NOGO"},
    {When::Edition98, "If exist %windir%\\Scanregw.exe Del %windir%\\Scanregw.Exe"},
    {When::Edition98, "If exist %windir%\\command\\Scanreg.exe Del %windir%\\Command\\Scanreg.Exe"},
    {When::Edition98, ":NOGO"},
    {When::Always, "Attrib -S -H -R <W>\\System.dat"},
    {When::Always, "Attrib -S -H -R <W>\\User.dat"},
    {When::Always, "Copy <RS> <W>\\System.000"},
    {When::Always, "Copy <RU> <W>\\User.000"},
    {When::Always, "Attrib -S -H -R C:\\Io.sys"},
    {When::Always, "Attrib -S -H -R C:\\Msdos.sys"},
    {When::Always, "If exist C:\\Drvspace.bin Attrib -S -H -R C:\\Drvspace.bin"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\System.da0"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\User.DA0"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Protocol.ini"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Io.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Msdos.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\DBlbuff.sys"},
    {When::Always, "If exist C:\\Keepora\\Drvspace.bin Attrib -S -H -R C:\\Keepora\\Drvspace.bin"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Autoexec.bat"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Config.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\System.ini"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Ramdrive.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Ifshlp.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Himem.sys"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Win.ini"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE"},
    {When::HostNotC, "Attrib -S -H -R <H>:\\Io.sys"},
    {When::HostNotC, "Attrib -S -H -R <H>:\\Msdos.sys"},
    {When::HostNotC, "If exist <H>:\\Drvspace.bin Attrib -S -H -R <H>:\\Drvspace.bin"},
    {When::Always, "Copy C:\\Keepora\\System.da0 <W>\\System.dat"},
    {When::Always, "Copy C:\\Keepora\\Dblbuff.sys <W>\\Dblbuff.sys"},
    {When::Always, "Copy C:\\Keepora\\User.da0 <W>\\User.dat"},
    {When::Edition95, "Copy C:\\Keepora\\System.da0 <W>\\System.da0"},
    {When::Edition95, "Copy C:\\Keepora\\User.da0 <W>\\User.da0"},
    {When::EditionME, "Copy C:\\Keepora\\Classes.da0 <W>\\Classes.dat"},
    {When::Always, "Copy C:\\Keepora\\Io.sys C:\\Io.sys"},
    {When::Always, "Copy C:\\Keepora\\Msdos.sys C:\\Msdos.sys"},
    {When::Always,
     "If exist C:\\Keepora\\Drvspace.bin Copy C:\\Keepora\\Drvspace.bin C:\\Drvspace.bin"},
    {When::Always, "Copy C:\\Keepora\\Win.ini <W>\\Win.ini"},
    {When::Always, "Copy C:\\Keepora\\System.ini <W>\\System.ini"},
    {When::Always, "Copy C:\\Keepora\\Protocol.ini <W>\\Protocol.ini"},
    {When::Always, "Copy C:\\Keepora\\Ifshlp.sys <W>\\Ifshlp.sys"},
    {When::Always, "Copy C:\\Keepora\\Ramdrive.sys <W>\\Ramdrive.sys"},
    {When::Always, "Copy C:\\Keepora\\Himem.sys <W>\\Himem.sys"},
    {When::Always, "DEL C:\\Autoexec.bat"},
    {When::Always, "DEL C:\\Config.sys"},
    {When::Always, "echo. Would you like to replace the Vmm32.vxd file also?"},
    {When::Always, "echo. Do not replace unless Windows has an Vmm32 error"},
    {When::Always, "echo. Press Y/N"},
    {When::Always, "CHOICE /N"},
    {When::Always, "If ERRORLEVEL 2 GOTO VMM"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\Vmm32.vxd"},
    // The boot check marks the live Vmm32.vxd as a system file; COPY does not write over a hidden
    // or system file, so its attributes are cleared first.
    {When::Always, "Attrib -S -H -R <S>\\Vmm32.vxd"},
    {When::Always, "Copy C:\\Keepora\\Vmm32.vxd <S>\\Vmm32.vxd"},
    {When::Always, ":VMM"},
    {When::HostNotC, "If Exist <H>:\\Config.sys DEL <H>:\\Config.sys"},
    {When::HostNotC, "If Exist <H>:\\Autoexec.bat DEL <H>:\\Autoexec.bat"},
    {When::HostNotC, "Copy C:\\Keepora\\Msdos.sys <H>:\\Msdos.sys"},
    {When::HostNotC, "Copy C:\\Keepora\\Io.sys <H>:\\Io.sys"},
    {When::HostNotC, "Copy C:\\Keepora\\Drvspace.bin <H>:\\Drvspace.bin"},
    {When::Always,
     "echo You should use the SCAN and ANTI commands before tring to reboot to Windows"},
    {When::Always, "echo. "},
    {When::Always, "echo When you reboot Windows may want to go into Windows in Safe Mode"},
    {When::Always, "Echo try choosing Normal."},
    {When::Edition95, "Echo When you get back into Windows and Windows wants to replace the"},
    {When::Edition95, "Echo Registry, let Windows replace it. Windows will bereplacing it with"},
    {When::Edition95, "Echo the Keepora Backup file."},
    {When::EditionME,
     "Echo Your last Registry was renamed to System.000, User.000, and Classes.000"},
    {When::NotEditionME, "Echo Your last Registry was renamed to System.000 and User.000"},
    {When::Always, "echo. Press the enter key to continue"},
    {When::Always, "pause >nul"},
    {When::Always, "Echo If you need more help to restore your system, return here to the"},
    {When::Always, "Choice Keepora directory and type HELP. Do you want to see the help file now"},
    {When::Always, "If ERRORLEVEL 2 GOTO RBOOT"},
    {When::Always, "HELP"},
    {When::Always, "GOTO ENDE"},
    {When::Always, ":RBOOT"},
    {When::Always, "Reboot"},
    {When::Always, ":ENDE"},
};

// Second-level restore from C:\Keepora\SAFE. Y copies the live registry to the .001 files, deletes
// it and replaces it from SAFE, together with System.ini and Win.ini, then reboots. N jumps to :NO
// at the very end and changes nothing. "If ERRORLEVEL n" is true for any code of n or more, so the
// test for 2 must come before the test for 1. The jump for 1 lands on the next line anyway.
constexpr KitLine kKeepora1[] = {
    {When::Always, "@ECHO OFF"},
    {When::Always, "echo You should use the Keepora command first"},
    {When::Always, "echo If you have not press N and then type KEEPORA"},
    {When::Always, "echo If you wish to continue press Y"},
    {When::Always, " CHOICE /N"},
    {When::Always, "If ERRORLEVEL 2 GOTO NO"},
    {When::Always, "If ERRORLEVEL 1 GOTO YES"},
    {When::Always, ":YES"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE"},
    // Set-up copies the registry with its hidden and read-only attributes, and COPY does not find
    // a hidden or system source: each copy of the second level is cleared before anything is
    // deleted, or a registry file would be removed and never put back.
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE\\System.da0"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE\\User.da0"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE\\System.ini"},
    {When::Always, "Attrib -S -H -R C:\\Keepora\\SAFE\\Win.ini"},
    {When::Always, "Attrib -S -H -R <W>\\System.dat"},
    {When::Always, "Attrib -S -H -R <W>\\User.dat"},
    {When::Always, "Copy <W>\\System.dat <W>\\System.001"},
    {When::Always, "Copy <W>\\User.dat <W>\\User.001"},
    {When::EditionME, "Attrib -S -H -R C:\\Keepora\\SAFE\\Classes.da0"},
    {When::EditionME, "Attrib -S -H -R <W>\\Classes.dat"},
    {When::EditionME, "Copy <W>\\Classes.dat <W>\\Classes.001"},
    {When::EditionME, "Del <W>\\Classes.dat"},
    {When::Always, "Del <W>\\System.dat"},
    {When::Always, "Del <W>\\User.dat"},
    {When::Always, "Copy C:\\Keepora\\SAFE\\System.da0 <W>\\System.dat"},
    {When::Always, "Copy C:\\Keepora\\SAFE\\User.da0 <W>\\User.dat"},
    {When::Edition95, "Attrib -S -H -R <W>\\System.da0"},
    {When::Edition95, "Attrib -S -H -R <W>\\User.da0"},
    {When::Edition95, "Del <W>\\System.da0"},
    {When::Edition95, "Del <W>\\User.da0"},
    {When::Edition95, "Copy C:\\Keepora\\SAFE\\System.da0 <W>\\System.da0"},
    {When::Edition95, "Copy C:\\Keepora\\SAFE\\User.da0 <W>\\User.da0"},
    {When::EditionME, "Copy C:\\Keepora\\SAFE\\Classes.da0 <W>\\Classes.dat"},
    {When::Always, "Copy C:\\Keepora\\SAFE\\System.ini <W>\\System.ini"},
    {When::Always, "Copy C:\\Keepora\\SAFE\\Win.ini <W>\\Win.ini"},
    {When::Always, "Echo     Restarting Windows"},
    {When::Always, "Reboot"},
    {When::Always, ":NO"},
};

// Puts back the registry file named by <R>. After clearing that file's attributes, it stops with a
// message when <R> does not exist. Otherwise it deletes System.dat, copies <R> in and reboots
// through C:\keepora\Reboot.com. The Classes lines are settled when the file is rendered: they
// appear only on ME and only when KitFacts says Classes.1st exists.
constexpr KitLine kOldRegA[] = {
    {When::Always, "@echo off"},
    {When::Always, "Attrib -H -R -S <R>"},
    {When::Always, "If not Exist <R> goto NOTH"},
    {When::Always, "Attrib -H -R -S <W>\\System.dat"},
    {When::Always, "If exist <W>\\System.dat del <W>\\System.dat"},
    {When::EditionMEWithClasses1st, "Attrib -H -R -S <W>\\Classes.dat"},
    {When::EditionMEWithClasses1st, "If exist <W>\\Classes.dat del <W>\\Classes.dat"},
    {When::EditionMEWithClasses1st, "Attrib -H -R -S C:\\Classes.1st"},
    {When::EditionMEWithClasses1st, "Copy C:\\Classes.1st <W>\\Classes.dat"},
    {When::Edition95, "Attrib -H -R -S <W>\\System.da0"},
    {When::Edition95, "If exist <W>\\System.da0 del <W>\\System.da0"},
    {When::Always, "Copy <R> <W>\\System.dat"},
    {When::Edition95, "Copy <R> <W>\\System.da0"},
    {When::Always, "Echo     Restarting Windows"},
    {When::Always, "C:\\keepora\\Reboot.com"},
    {When::Always, "Goto ENDE"},
    {When::Always, ":NOTH"},
    {When::Always, "Echo Original Registry not found!"},
    {When::Always, ":ENDE"},
};

// Does the same job as form A, with two differences. The ME Classes lines are always written on ME
// and test for C:\Classes.1st with If exist when the batch runs. On 95, System.da0 is copied from
// <R> before System.dat rather than after it.
constexpr KitLine kOldRegB[] = {
    {When::Always, "@echo off"},
    {When::Always, "Attrib -H -R -S <R>"},
    {When::Always, "If not Exist <R> goto NOTH"},
    {When::Always, "Attrib -H -R -S <W>\\System.dat"},
    {When::Always, "If exist <W>\\System.dat del <W>\\System.dat"},
    {When::Edition95, "Attrib -H -R -S <W>\\System.da0"},
    {When::Edition95, "If exist <W>\\System.da0 del <W>\\System.da0"},
    {When::Edition95, "Copy <R> <W>\\System.da0"},
    {When::EditionME, "Attrib -H -R -S C:\\Classes.1st"},
    {When::EditionME, "If exist C:\\Classes.1st Attrib -H -R -S <W>\\Classes.dat"},
    {When::EditionME, "If exist C:\\Classes.1st Copy C:\\Classes.1st <W>\\Classes.dat"},
    {When::Always, "Copy <R> <W>\\System.dat"},
    {When::Always, "Echo     Restarting Windows"},
    {When::Always, "C:\\keepora\\Reboot.com"},
    {When::Always, "Goto ENDE"},
    {When::Always, ":NOTH"},
    {When::Always, "Echo Original Registry not found!"},
    {When::Always, ":ENDE"},
};

// Just two lines: echo off, then the whole command held in facts.P, rendered as one line.
constexpr KitLine kWinstall[] = {
    {When::Always, "@Echo Off"},
    {When::Always, "<P>"},
};

// Waits for Enter, with pause's prompt sent to nul, then runs Scandisk from the Command folder
// under the Windows directory <W>.
constexpr KitLine kScan[] = {
    {When::Always, "@ECHO OFF"},
    {When::Always, "Echo    Keepora 2001 will now start Scandisk"},
    {When::Always, "Echo           press enter to start"},
    {When::Always, "Pause >nul"},
    {When::Always, "<W>\\Command\\scandisk.exe"},
};

// Same shape as the scan file, but it pages C:\Bootlog.txt through More.
constexpr KitLine kBootlog[] = {
    {When::Always, "@ECHO OFF"},
    {When::Always, "Echo    Keepora 2001 will open the Bootlog"},
    {When::Always, "Echo         press enter to start"},
    {When::Always, "Pause >nul"},
    {When::Always, "More C:\\Bootlog.txt"},
};

// The empty entry renders as an empty line. The two file-list lines depend on the version string,
// not the edition tag; VersionME and VersionNotME are complementary, so exactly one of them
// appears.
constexpr KitLine kAnti[] = {
    {When::Always, "@ECHO OFF"},
    {When::Always, ""},
    {When::Always, "Echo   Keepora 2001 will now start the virus scanner"},
    {When::Always, "Echo       press enter to start"},
    {When::Always, "echo "},
    {When::Always, "echo  You may find that the scanner will report files have changed"},
    {When::Always, "echo  Do not deLete any files yets, If it is a System file you may"},
    {When::Always, "echo  click update or continue for now, Do not remove the any files"},
    {When::Always, "echo  in C:\\Keepora or any of the following files, there have been"},
    {When::Always, "echo  replace by Keepora."},
    {When::Always, "echo  System.ini, Win.ini, System.dat, User.dat, Dblbuff.sys, Ifshlp.sys"},
    {When::VersionME, "echo  Himem.sys, Config.sys, Msdos.sys, IO.sys"},
    {When::VersionNotME,
     "echo  Himem.sys, Config.sys, Msdos.sys,Dblspace.ini, Drvspace.bin, IO.sys"},
    {When::Always, "pause >nul"},
    {When::Always, "echo When the scanner has finished you can review the report"},
    {When::Always, "echo by typing this: EDIT C:\\MSAV.RPT"},
    {When::Always, "echo you can also view this report in Windows using the Keepora"},
    {When::Always, "echo interface and selecting FILES and then VIEW VIRUS REPORT"},
    {When::Always, "echo "},
    {When::Always, "echo This report will also tell you files that have changed"},
    {When::Always, "echo their Checksum's since you made the first report using the"},
    {When::Always, "echo System Report feature"},
    {When::Always, "Pause >nul"},
    {When::Always, "<W>\\Command\\Msav.exe"},
};

// Starts Windows by running win.com from the directory <W>.
constexpr KitLine kWindows[] = {
    {When::Always, "@ECHO OFF"},
    {When::Always, "<W>\\win.com"},
};

// On the first question, N jumps to :OUT and reboots, while Y pages through the bootlog's failure
// lines. The three find commands differ only in the case of the word searched for, because find
// matches case as written. On the last question, N goes to :NO and ends; Y runs Windows.bat.
constexpr KitLine kIosError[] = {
    {When::Always, "@echo off"},
    {When::Always, "Echo You will need to create a current Bootlog If you have."},
    {When::Always, "echo not done so already. To create a bootlog, you will need"},
    {When::Always, "echo to reboot and then when you see the message displaying:"},
    {When::Always, "echo STARTING WINDOW 95 click the f8 button and then select"},
    {When::Always, "echo Log /Bootlog"},
    {When::Always, "echo"},
    {When::Always, "echo"},
    {When::Always, "echo To reboot and create a bootlog press N"},
    {When::Always, "echo If you already created a current bootlog press Y"},
    {When::Always, " CHOICE /N"},
    {When::Always, "If ERRORLEVEL 2 GOTO OUT"},
    {When::Always, "If ERRORLEVEL 1 GOTO YES"},
    {When::Always, ":YES"},
    {When::Always, "echo. After you have finished reading this press Enter"},
    {When::Always, "echo. to continue. Keepora will display the Failed files."},
    {When::Always, "echo."},
    {When::Always, "echo. If you find in the coming screens that you have"},
    {When::Always, "echo. a lot of fonts that failed, this will probably be the"},
    {When::Always, "echo. the cause of your IOS error. Keepora will use the Windows command"},
    {When::Always, "echo. to get into Windows. If Keepora fails turn off your computer"},
    {When::Always, "echo. for a few seconds and then turn it back on If you are returned"},
    {When::Always, "echo. to the DOS prompt return to the Keepora directory and then use the"},
    {When::Always, "echo. Windows command, type: Windows"},
    {When::Always, "pause >nul"},
    {When::Always, "find /N \"Fail\" C:\\Bootlog.txt"},
    {When::Always, "Echo. _MORE_"},
    {When::Always, "pause >nul"},
    {When::Always, "find /N \"fail\" C:\\Bootlog.txt"},
    {When::Always, "echo. _MORE_"},
    {When::Always, "pause >nul"},
    {When::Always, "find /N \"FAIL\" C:\\Bootlog.txt"},
    {When::Always, "Echo. _End_  Do you want to try starting Windows now Y/N"},
    {When::Always, " CHOICE /N"},
    {When::Always, "If ERRORLEVEL 2 GOTO NO"},
    {When::Always, "If ERRORLEVEL 1 GOTO BOT"},
    {When::Always, ":OUT"},
    {When::Always, "Reboot"},
    {When::Always, "GOTO NO"},
    {When::Always, ":BOT"},
    {When::Always, "Windows.bat"},
    {When::Always, ":NO"},
};

// Opens C:\Keepora\Restore.txt in Edit; no marker is used.
constexpr KitLine kRestore[] = {
    {When::Always, "@echo off"},
    {When::Always, "Edit C:\\Keepora\\Restore.txt"},
};

// Help pages split by pause >nul. <M> is the only marker and is replaced by facts.M. The final
// question reboots on Y and ends on N.
constexpr KitLine kHelp[] = {
    {When::Always, "@echo off"},
    {When::Always, "Echo."},
    {When::Always, "Echo."},
    {When::Always, "Echo   If you have just used the Keepora command, Keepora has replaced"},
    {When::Always,
     "Echo   your system files and deLeted the Autoexec.bat and the Config.sys files"},
    {When::Always, "Echo   Keepora can replace these files later when you backup."},
    {When::Always, "Echo."},
    {When::Always, "Echo."},
    {When::Always, "Echo   If this procedure fails return to this file by typing the word HELP."},
    {When::Always, "Echo   Then read all the commands below to find the one you need."},
    {When::Always, "Echo   If you have an IOS error you will need to create a new Bootlog and"},
    {When::Always, "Echo   and use the IOSERROR command to find the files that are causing this"},
    {When::Always, "Echo   problem."},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo   You will find a list of commands below that are available to you"},
    {When::Always, "Echo   at the  C:\\Keepora prompt. To return here later Type the word HELP"},
    {When::Always, "Echo   If the Keepora command does not get you to boot to Windows use the"},
    {When::Always, "Echo   Bootlog command and look for files with the 002 & 0016 codes."},
    {When::Always, "Echo   This will be the cause of the problem."},
    {When::Always, "Echo. "},
    {When::Always,
     "Echo    If you are still locked out of Windows after reading and following the"},
    {When::Always,
     "Echo    information in the restore command you may contact us for tech support"},
    {When::Always, "Echo    at <M>"},
    {When::Always, "Echo. "},
    {When::Always, "pause >nul"},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo   Type this word       It will produce"},
    {When::Always, "Echo   At the Keepora        this result"},
    {When::Always, "Echo directory"},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo Anti   This will start the virus scanner. This is as good"},
    {When::Always, "Echo    a place as any to start looking for problems. This"},
    {When::Always, "Echo            utility will even tell you what files have changed."},
    {When::Always, "Echo          This can be useful in finding files that may have"},
    {When::Always, "Echo       become corrupted"},
    {When::Always, "Echo. "},
    {When::Always, "Echo Bootlog    This will bring up the Bootlog for viewing. Create"},
    {When::Always, "Echo    a new Bootlog by rebooting and pressing the F8 key"},
    {When::Always, "Echo    then select Log \\ Bootlog. This will tell you what"},
    {When::Always, "Echo    file Windows cannot load that is causing the"},
    {When::Always, "Echo    locked out. This is the ideal tool for IOS Errors"},
    {When::Always, "Echo."},
    {When::Always, "Echo Help   This will display this this file If you need to review"},
    {When::Always, "Echo Again later"},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo   ___more___"},
    {When::Always, "Pause >nul"},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo IOSERROR After you have created a new bootlog as described in the"},
    {When::Always, "Echo            Bootlog command use this command to find the files"},
    {When::Always, "Echo            that Windows cannot load that are causing the problem."},
    {When::Always, "Echo. "},
    {When::Always, "Echo MSD      This will start the MS Diagnosic tool. This tool if used"},
    {When::Always, "Echo    carefully can show you most hardware problems. Start here"},
    {When::Always, "Echo    If you suspect a problem with a sound card or other hardware."},
    {When::Always, "Echo. "},
    {When::Always, "Echo Oldreg This will install a Copy of the Registry created the last"},
    {When::Always, "Echo    time you installed Windows. Try using the Keepora and"},
    {When::Always, "Echo    Keepora1 commands first If you have a Registry problem"},
    {When::Always, "Echo. "},
    {When::Always, "Echo Restore    This will bring up the restore file for viewing. It will"},
    {When::Always, "Echo    take you step by step to get you back into Windows.'s"},
    {When::Always, "Echo    It will also tell you how to recover after using the"},
    {When::Always, "Echo    the Keepora command, and walk you through restoring from"},
    {When::Always, "Echo    a crash that is not caused by a corrupted Registry."},
    {When::Always, "Echo. "},
    {When::Always, "Echo Scan   This will start Scandisk to repair any hard drive errors."},
    {When::Always, "Echo    It should be used as one of the first steps in"},
    {When::Always, "Echo    recovering from a crash or corrupted Registry."},
    {When::Always, "Echo. "},
    {When::Always, "Echo   ___more__"},
    {When::Always, "Pause >nul"},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo System   This command will create a system disk from DOS. Insert a"},
    {When::Always, "Echo          diskette into drive A: and then type the word SYSTEM at the"},
    {When::Always, "Echo          Keepora directory. After the diskette is made you can learn"},
    {When::Always, "Echo          what each file does by typing the name of the file and then"},
    {When::Always, "Echo          a space and /?. Example: A:\\Regedit /?"},
    {When::Always, "Echo. "},
    {When::Always, "Echo Windows    Use this command If you have an IOS error that is"},
    {When::Always, "Echo    stopping you from get into Windows. Be sure to log"},
    {When::Always, "Echo    a new bootlog first then return to the Keepora"},
    {When::Always, "Echo        directory and use this command to get into Windows."},
    {When::Always, "Echo           You can read the bootlog and make repairs once"},
    {When::Always, "Echo    you have booted to Windows, many repairs can also"},
    {When::Always, "Echo        be done from DOS. This command only works If Windows"},
    {When::Always, "Echo        has already started to load."},
    {When::Always, "Echo. "},
    {When::Always, "Echo Keepora    This will restore all system files with the current"},
    {When::Always, "Echo    backup files and bring up this file for viewing."},
    {When::Always, "Echo. "},
    {When::Always, "Echo  __MORE__"},
    {When::Always, "pause >nul"},
    {When::Always, "Echo. "},
    {When::Always, "Echo "},
    {When::Always, "Echo Keepora1   This will replace the Registry with the Registry"},
    {When::Always, "Echo        stored in Keepora's safe. This command should only"},
    {When::Always, "Echo    be used after you have used the Keepora Command."},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo. "},
    {When::Always, "Echo Winstall   If you have placed your cabinet files on the hard"},
    {When::Always, "Echo    drive and selected this option, this will start"},
    {When::Always, "Echo        the setup program for Windows 95/98/ME. This is your"},
    {When::Always, "Echo    last hope of recovering without formating. If you"},
    {When::Always, "Echo        have an IOS error reinstalling Windows may not"},
    {When::Always, "Echo        fix the problem."},
    {When::Always, "Echo. "},
    {When::Always, "Echo   __End__"},
    {When::Always, "Echo     Do you want to reboot now? Y/N"},
    {When::Always, "CHOICE /N"},
    {When::Always, "If ERRORLEVEL 2 GOTO NO"},
    {When::Always, "If ERRORLEVEL 1 GOTO YES"},
    {When::Always, ":YES"},
    {When::Always, "reboot"},
    {When::Always, ":NO"},
};
}  // namespace

// Each accessor returns a view over a table with static storage, so the span stays valid for the
// whole program and no line is copied.
std::span<const KitLine> LauncherBat() {
  return kLauncher;
}
std::span<const KitLine> KeeporaBat() {
  return kKeepora;
}
std::span<const KitLine> Keepora1Bat() {
  return kKeepora1;
}
// Form A and form B render the same kind of file; which one is used is left to the caller.
std::span<const KitLine> OldRegBatFormA() {
  return kOldRegA;
}
std::span<const KitLine> OldRegBatFormB() {
  return kOldRegB;
}
std::span<const KitLine> WinstallBat() {
  return kWinstall;
}
std::span<const KitLine> ScanBat() {
  return kScan;
}
std::span<const KitLine> BootlogBat() {
  return kBootlog;
}
std::span<const KitLine> AntiBat() {
  return kAnti;
}
std::span<const KitLine> WindowsBat() {
  return kWindows;
}
std::span<const KitLine> IosErrorBat() {
  return kIosError;
}
std::span<const KitLine> RestoreBat() {
  return kRestore;
}
std::span<const KitLine> HelpBat() {
  return kHelp;
}

// Decides one line's condition from the facts alone. Edition comparisons are exact, so a tag such
// as "me", "98" or "" all count as 98.
bool Holds(When when, const KitFacts& facts) {
  const bool is95 = facts.edition == "95";
  const bool isME = facts.edition == "ME";
  // Any edition tag other than "95" and "ME" is treated as 98.
  const bool is98 = !is95 && !isME;
  switch (when) {
    case When::Always:
      return true;
    case When::Edition95:
      return is95;
    case When::Edition98:
      return is98;
    case When::EditionME:
      return isME;
    case When::NotEditionME:
      return !isME;
    case When::WindowsDirHidden:
      // Exact equality. On 98, only the value 18 yields the -H line and only 19 yields the -H -R
      // line; any other value, or any other edition, yields neither.
      return is98 && facts.windowsDirAttributes == 18u;
    case When::WindowsDirHiddenReadOnly:
      return is98 && facts.windowsDirAttributes == 19u;
    case When::HostNotC:
      // An empty host letter leaves out every host line. The comparison is case-sensitive, so "c"
      // counts as a host other than C.
      return !facts.H.empty() && facts.H != "C";
    case When::EditionMEWithClasses1st:
      // Uses classes1stExists as known when the kit is written, unlike form B, which tests for the
      // file when the batch runs.
      return isME && facts.classes1stExists;
    case When::VersionME:
      // Compares the version string with "4.90"; EditionME instead compares the edition tag.
      return facts.version == "4.90";
    case When::VersionNotME:
      return facts.version != "4.90";
  }
  // Reached only for a When value that no case names, and that drops the line.
  return false;
}

// Scans the line once from left to right. At each '<' it tries the eight markers, and on a match
// copies the fact's text and skips past the marker. Inserted text is never scanned again, so a
// fact that contains "<W>" stays literal. No marker is a prefix of another, so their order does
// not change the result. For example, with W = "C:\WINDOWS", "Attrib -H -R <W>" becomes "Attrib -H
// -R C:\WINDOWS".
std::string Substitute(std::string_view line, const KitFacts& facts) {
  const std::array<std::pair<std::string_view, const std::string*>, 8> markers{{
      {"<W>", &facts.W},
      {"<S>", &facts.S},
      {"<H>", &facts.H},
      {"<RS>", &facts.RS},
      {"<RU>", &facts.RU},
      {"<R>", &facts.R},
      {"<P>", &facts.P},
      {"<M>", &facts.M},
  }};
  std::string out;
  // The 32 extra bytes are only a starting guess; longer expansions simply make the string grow.
  out.reserve(line.size() + 32);
  std::size_t i = 0;
  while (i < line.size()) {
    bool replaced = false;
    if (line[i] == '<') {
      // marker is the text to look for and value points at the KitFacts string to insert. The
      // first match wins and ends the search.
      for (const auto& [marker, value] : markers) {
        // substr stops at the end of the line, so a marker cut short by the end, such as a
        // trailing "<W", compares unequal and is copied as plain text.
        if (line.substr(i, marker.size()) == marker) {
          out += *value;
          i += marker.size();
          replaced = true;
          break;
        }
      }
    }
    // Taken whenever no marker matched at i, including a '<' that starts none. i always advances,
    // so the loop ends.
    if (!replaced) out += line[i++];
  }
  return out;
}

// Keeps table order. A line whose condition fails is dropped, not left blank, so each block of
// same-condition lines appears or vanishes whole. An empty table gives an empty vector.
std::vector<std::string> RenderLines(std::span<const KitLine> table, const KitFacts& facts) {
  std::vector<std::string> lines;
  for (const KitLine& line : table) {
    if (Holds(line.when, facts)) lines.push_back(Substitute(line.text, facts));
  }
  return lines;
}

// Every kept line, the last one included, ends with CR LF. A table whose lines all fail renders as
// an empty string.
std::string Render(std::span<const KitLine> table, const KitFacts& facts) {
  std::string content;
  for (const std::string& line : RenderLines(table, facts)) {
    content += line;
    content += "\r\n";
  }
  return content;
}

}  // namespace keepora::safe::kit
