// The settings file Keepora.ini: the one place that names its sections and keys. Names match
// without regard to case, so one spelling per section and key serves every reader and writer.
#pragma once

namespace keepora::settings {

// Named bare: the profile functions resolve it in the Windows directory.
inline constexpr const char* kFile = "Keepora.ini";

namespace section {
// The blank inside "INSTALL LOG" is part of the section name, so a caller that spells it
// "INSTALLLOG" reaches a different section; this is why every reader and writer takes the name
// from this constant.
inline constexpr const char* kInstallLog = "INSTALL LOG";
inline constexpr const char* kStart = "START";
inline constexpr const char* kExtras = "EXTRAS";
inline constexpr const char* kFailSafe = "FAILSAFE";
inline constexpr const char* kLog = "LOG";
// "System Check" also carries a blank inside its name, and a caller must pass the blank as well to
// reach this section.
inline constexpr const char* kSystemCheck = "System Check";
inline constexpr const char* kScreen = "Screen";
inline constexpr const char* kBackup = "Backup";
inline constexpr const char* kVerify = "Verify";
inline constexpr const char* kUsers = "Users";
inline constexpr const char* kOther = "Other";
inline constexpr const char* kFolders = "Folders";
}  // namespace section

namespace key {
// [INSTALL LOG]
inline constexpr const char* kWindowsVersion = "WindowsVersion";
inline constexpr const char* kInstalled = "Installed";
inline constexpr const char* kReboot = "Reboot";
inline constexpr const char* kMsinfo = "Msinfo";
inline constexpr const char* kMsinfoExample = "Msinfo Example";
inline constexpr const char* kCommand = "Command";
inline constexpr const char* kProgramDir = "ProgramDir";
inline constexpr const char* kPrograms = "Programs";
inline constexpr const char* kDesktop = "Desktop";
inline constexpr const char* kStartMenu = "StartMenu";
inline constexpr const char* kHost = "Host";
inline constexpr const char* kDrive = "Drive";
inline constexpr const char* kCompressed = "Compressed";
inline constexpr const char* kStartup = "Startup";
inline constexpr const char* kPath = "Path";
inline constexpr const char* kHosts = "Hosts";
inline constexpr const char* kSafe = "Safe";
// The key "backup" has the same text as the section kBackup, yet as a key it is looked up only
// within [INSTALL LOG], so the two never refer to the same entry.
inline constexpr const char* kBackupDone = "backup";
// [START]
inline constexpr const char* kADate = "ADate";
inline constexpr const char* kBDate = "BDate";
// A reader that passes "CDate" finds this same key, even though it is written "Cdate".
inline constexpr const char* kCDate = "Cdate";
inline constexpr const char* kBoot = "Boot";
// "Windows" is a key of [START] here; kCountWindows below carries the same text as a key of
// [System Check], and the section passed with each decides which entry is read.
inline constexpr const char* kWindows = "Windows";
inline constexpr const char* kShortcut = "Shortcut";
// These three keys are named by digit texts and each name matches whole, so "4" and "44" are
// separate keys and reading one never returns the other.
inline constexpr const char* kNoWaitMessage = "4";
inline constexpr const char* kWaitSeconds = "5";
inline constexpr const char* kDiagnostic = "44";
// [EXTRAS]
inline constexpr const char* kVmmSize = "VmmSize";
inline constexpr const char* kLastVmm = "LastVmm";
inline constexpr const char* kShowScreen = "ShowScreen";
inline constexpr const char* kTipson = "Tipson";
inline constexpr const char* kTipnub = "Tipnub";
// kStartCounter has the same text as the section kStart, but used as a key it names an entry of
// [EXTRAS] only.
inline constexpr const char* kStartCounter = "Start";
inline constexpr const char* kOutput = "Output";
inline constexpr const char* kInput = "Input";
inline constexpr const char* kCab = "CAB";
inline constexpr const char* kNetworkShutdown = "Networkshutdown";
// [FAILSAFE]: sizes of the saved copies and state flags
inline constexpr const char* kSizeSystemDat = "ST";
inline constexpr const char* kSizeUserDat = "UT";
inline constexpr const char* kSizeClassesDat = "CL";
inline constexpr const char* kSizeSystemIni = "SI";
inline constexpr const char* kSizeWinIni = "WI";
inline constexpr const char* kSizeAutoexec = "AT";
inline constexpr const char* kSizeConfig = "CS";
// These two-letter names are matched whole as well, so "SB" and "SC" are distinct keys even though
// they share a first letter.
inline constexpr const char* kIS = "IS";
inline constexpr const char* kBS = "BS";
inline constexpr const char* kSB = "SB";
inline constexpr const char* kSC = "SC";
// "1st" begins with a digit but is a key name like any other, and it is stored and read as
// written.
inline constexpr const char* kFirst = "1st";
// [LOG]: the measured files, by file name
inline constexpr const char* kLogDate = "DATE";
inline constexpr const char* kLogTime = "TIME";
// The dots in these file-name keys are plain characters of the name, so "SYSTEM.INI" and
// "System.ini" reach the same key while "SYSTEM" alone reaches none.
inline constexpr const char* kLogSystemIni = "SYSTEM.INI";
inline constexpr const char* kLogWinIni = "WIN.INI";
inline constexpr const char* kLogWinCom = "WIN.com";
inline constexpr const char* kLogHimem = "Himem.sys";
inline constexpr const char* kLogIfshlp = "Ifshlp.sys";
inline constexpr const char* kLogDblbuff = "Dblbuff.sys";
inline constexpr const char* kLogVmm32 = "Vmm32.vxd";
inline constexpr const char* kLogCommand = "Command.com";
inline constexpr const char* kLogAutoexec = "AUTOEXEC.BAT";
inline constexpr const char* kLogConfig = "Config.sys";
inline constexpr const char* kLogMsdos = "Msdos.sys";
inline constexpr const char* kLogIo = "Io.sys";
inline constexpr const char* kLogDrvspace = "Drvspace.bin";
inline constexpr const char* kLogDblspace = "Dblspace.ini";
inline constexpr const char* kLogSystemDat = "System.dat";
inline constexpr const char* kLogUserDat = "User.dat";
inline constexpr const char* kLogClassesDat = "Classes.dat";
inline constexpr const char* kLogCount = "Count";
// [System Check]
inline constexpr const char* kExe = "EXE";
inline constexpr const char* kShell = "Shell";
inline constexpr const char* kRunIni = "Runini";
inline constexpr const char* kStartMenuCount = "StartMenuCount";
inline constexpr const char* kLocalRun = "LocalRun";
inline constexpr const char* kUserRun = "UserRun";
inline constexpr const char* kLocalServices = "LocalServices";
inline constexpr const char* kUserServices = "UserServices";
inline constexpr const char* kCountSystem = "System";
// This has the same text as kWindows of [START]; only the section passed with it makes it a
// [System Check] key.
inline constexpr const char* kCountWindows = "Windows";
inline constexpr const char* kCountRoot = "Root";
inline constexpr const char* kShortName = "ShortName";
// "Null" is a literal key name; it stands neither for an empty key nor for a missing value.
inline constexpr const char* kNull = "Null";
// [Screen]
inline constexpr const char* kResolution = "Resolution";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kAdjustingWindowSize = "AdjustingWindowSize";
// [Backup]
inline constexpr const char* kName = "Name";
inline constexpr const char* kSpace = "Space";
// [Verify]
inline constexpr const char* kFolder = "Folder";
// per-user section
inline constexpr const char* kHome = "Home";
// [Other]
inline constexpr const char* kShutDown = "ShutDown";
// Like every key here, these reach their entries only when paired with their own section, here
// kOther; the same text under another section is a different entry.
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kSet = "Set";
}  // namespace key

}  // namespace keepora::settings
