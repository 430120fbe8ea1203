/*
 * Holds the fixed tables of the backup store (every start-up file copy, the MS-DOS tools, the
 * product's files, the files the programs write and the obsolete paths) and turns their rows into
 * full paths for a given edition. FindCopy looks rows up by level and name; FirstInstallCopies
 * runs the install order through it and drops rows that AppliesTo rejects; SizedCopies filters the
 * main table in its own order. RegistryFamilyOf maps a version string to an edition, which the
 * registry file helpers and SourcePath then use. The tables are constants at namespace scope, so
 * the references and pointers handed out stay valid for the whole run.
 */
#include "Safe/BackupStore.h"

#include <algorithm>

#include <cctype>
#include <utility>

#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe::store {

namespace {

namespace key = settings::key;

// Every name lookup in this file goes through here, so a caller's "COMMAND.COM" finds the row
// written "Command.com".
bool SameName(std::string_view a, std::string_view b) {
  return platform::EqualsAsciiNoCase(a, b);
}

// Puts exactly one backslash between the parts and never checks for one already there, so a folder
// must come without a trailing backslash: Join("C:", "Msdos.sys") gives "C:\Msdos.sys".
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

using L = Level;
using S = Source;
using W = Written;
using E = Editions;

// FindCopy returns the first row that matches, so each level and name pair may appear only once.
// SizedCopies keeps this row order, which is why the first-level rows with size keys follow the
// order of the keys. The registry rows leave the source name empty because SourcePath picks their
// file by edition.
const std::vector<StoreCopy> kCopies = {
    // {level, name, source, source name, written, editions, size key, protected, repair target}
    {L::First, "System.da0", S::RegistrySystem, "", W::FirstInstall, E::All, key::kSizeSystemDat,
     true, ""},
    {L::First, "User.da0", S::RegistryUser, "", W::FirstInstall, E::All, key::kSizeUserDat, true,
     ""},
    {L::First, "Classes.da0", S::RegistryClasses, "", W::FirstInstall, E::MeOnly,
     key::kSizeClassesDat, false, ""},
    {L::First, "System.ini", S::WindowsFolder, "System.ini", W::FirstInstall, E::All,
     key::kSizeSystemIni, true, ""},
    {L::First, "Win.ini", S::WindowsFolder, "Win.ini", W::FirstInstall, E::All, key::kSizeWinIni,
     true, ""},
    {L::First, "Command.com", S::DriveC, "Command.com", W::FirstInstall, E::All, "", false, ""},
    {L::First, "Vmm32.vxd", S::SystemFolder, "Vmm32.vxd", W::FirstInstall, E::All, "", true, ""},
    {L::First, "Dblbuff.sys", S::WindowsFolder, "Dblbuff.sys", W::FirstInstall, E::All, "", true,
     ""},
    {L::First, "Himem.sys", S::WindowsFolder, "Himem.sys", W::FirstInstall, E::All, "", true, ""},
    {L::First, "Ifshlp.sys", S::WindowsFolder, "Ifshlp.sys", W::FirstInstall, E::All, "", true,
     "<W>\\Ifshlp.sys"},
    {L::First, "Msdos.sys", S::DriveC, "Msdos.sys", W::EverySetup, E::All, "", true,
     "C:\\Msdos.sys"},
    {L::First, "IO.sys", S::DriveC, "IO.sys", W::EverySetup, E::All, "", true, "C:\\Io.sys"},
    {L::First, "Drvspace.bin", S::DriveC, "Drvspace.bin", W::EverySetup, E::NotMe, "", true,
     "C:\\Drvspace.bin"},
    {L::First, "Dblspace.ini", S::DriveC, "Dblspace.ini", W::EverySetup, E::NotMe, "", false, ""},
    {L::First, "Autoexec.bat", S::DriveC, "Autoexec.bat", W::EverySetup, E::All, key::kSizeAutoexec,
     true, ""},
    {L::First, "Config.sys", S::DriveC, "Config.sys", W::EverySetup, E::All, key::kSizeConfig, true,
     ""},
    {L::First, "Protocol.ini", S::WindowsFolder, "Protocol.ini", W::EverySetup, E::All, "", true,
     "<W>\\Protocol.ini"},
    {L::First, "Ramdrive.sys", S::WindowsFolder, "Ramdrive.sys", W::EverySetup, E::All, "", false,
     ""},
    {L::Second, "System.da0", S::RegistrySystem, "", W::FirstInstall, E::All, "", false, ""},
    {L::Second, "User.da0", S::RegistryUser, "", W::FirstInstall, E::All, "", false, ""},
    {L::Second, "Classes.da0", S::RegistryClasses, "", W::FirstInstall, E::MeOnly, "", false, ""},
    {L::Second, "System.ini", S::WindowsFolder, "System.ini", W::FirstInstall, E::All, "", false,
     ""},
    {L::Second, "Win.ini", S::WindowsFolder, "Win.ini", W::FirstInstall, E::All, "", false, ""},
};

// The order in which a first install takes its copies: the boot files, the profile files, the
// registry files of the first level, each registry file's second copy beside it, then the
// profile files of the second level.
const std::vector<std::pair<Level, const char*>> kFirstInstallOrder = {
    {L::First, "Command.com"}, {L::First, "Vmm32.vxd"},    {L::First, "Dblbuff.sys"},
    {L::First, "Himem.sys"},   {L::First, "Ifshlp.sys"},   {L::First, "System.ini"},
    {L::First, "Win.ini"},     {L::First, "System.da0"},   {L::First, "User.da0"},
    {L::Second, "System.da0"}, {L::Second, "Classes.da0"}, {L::First, "Classes.da0"},
    {L::Second, "User.da0"},   {L::Second, "System.ini"},  {L::Second, "Win.ini"},
};

// The origin texts only describe where a file comes from; nothing in this file reads them as
// paths.
const std::vector<StoreFile> kDosTools = {
    {"Extract.exe", "<W>\\Command\\Extract.exe"},
    {"Attrib.exe", "<W>\\Command\\Attrib.exe, or extracted from Ebd.cab"},
    {"Ebd.cab", "extracted from Base4.cab (98) or Base2.cab (ME) when Attrib.exe is extracted"},
    {"Find.exe", "<W>\\Command\\Find.exe"},
    {"Choice.com", "<W>\\Command\\Choice.com"},
    {"More.com", "<W>\\Command\\More.com"},
    {"Edit.com", "<W>\\Command\\Edit.com"},
    {"Scanreg.exe", "<W>\\Command\\Scanreg.exe, when present"},
    {"Scanregw.exe", "<W>\\Scanregw.exe, when present"},
    {"Explorer.exe", "<W>\\Explorer.exe"},
};

const std::vector<StoreFile> kProductFiles = {
    {"Safe.exe", "product"},    {"Exit.exe", "product"},        {"Keepface.exe", "product"},
    {"Admin.exe", "product"},   {"Admin.txt", "product"},       {"Extract.pif", "product"},
    {"Mva.dll", "product"},     {"Reboot.com", "product"},      {"Tips.txt", "product"},
    {"Restore.txt", "product"}, {"Exit To Dos.pif", "product"}, {"Desktop.ini", "product"},
};

const std::vector<StoreFile> kWrittenFiles = {
    {"Keepora.bat", "recovery kit"},   {"Keepora1.bat", "recovery kit"},
    {"OldReg.bat", "recovery kit"},    {"Scan.bat", "recovery kit"},
    {"Bootlog.bat", "recovery kit"},   {"Anti.bat", "recovery kit"},
    {"Windows.bat", "recovery kit"},   {"IosError.bat", "recovery kit"},
    {"Restore.bat", "recovery kit"},   {"Help.bat", "recovery kit"},
    {"Winstall.bat", "recovery kit"},  {"Keepora.sys", "boot records"},
    {"Keepora.txt", "change report"},  {"LocalPage.reg", "browser-hijack guard"},
    {"Lookfor.lib", "shutdown guard"},
};

// Full paths rather than store names, since one of them lies outside the store folder.
const std::vector<std::string> kObsoleteFiles = {
    "C:\\Keepora\\Setup.txt",   "C:\\Safe.exe",
    "C:\\Keepora\\Mouse.sys",   "C:\\Keepora\\Shutaway.exe",
    "C:\\Keepora\\Mouse.ini",   "C:\\Keepora\\Ext.pif",
    "C:\\Keepora\\MSDRP.pif",   "C:\\Keepora\\Reboot.exe",
    "C:\\Keepora\\Install.htm", "C:\\Keepora\\Importan.txt",
};

}  // namespace

// For example, StorePath("Win.ini") gives "C:\Keepora\Win.ini".
std::string StorePath(std::string_view name) {
  return Join(kFolder, name);
}
std::string SecondLevelPath(std::string_view name) {
  return Join(kSecondLevelFolder, name);
}

// A second-level row such as System.da0 resolves to "C:\Keepora\Safe\System.da0".
std::string StoreCopy::Path() const {
  return level == Level::First ? StorePath(name) : SecondLevelPath(name);
}

const std::vector<StoreCopy>& Copies() {
  return kCopies;
}

// A linear scan of the 23 rows. The pointer refers into the constant table and never needs
// freeing.
const StoreCopy* FindCopy(Level level, std::string_view name) {
  for (const auto& copy : kCopies)
    if (copy.level == level && SameName(copy.name, name)) return &copy;
  return nullptr;
}

// The edition is compared with "ME" exactly, case included, so "me" counts as not ME. The final
// return is reached only for a value outside the enum.
bool AppliesTo(const StoreCopy& copy, std::string_view edition) {
  switch (copy.editions) {
    case Editions::All:
      return true;
    case Editions::MeOnly:
      return edition == "ME";
    case Editions::NotMe:
      return edition != "ME";
  }
  return false;
}

// Worked cases: "4.03" gives major 4 and minor 3, so "95"; "4.1" pads to minor 10, so "98"; "4.90"
// gives "ME"; "5" has no dot, so its minor is 0 and major 5 gives "ME"; an empty string gives
// major 0, so "95".
std::string RegistryFamilyOf(std::string_view windowsVersion) {
  const size_t dot = windowsVersion.find('.');
  int major = 0;
  int minor = 0;
  for (char c : windowsVersion.substr(0, dot))
    if (c >= '0' && c <= '9') major = std::min(major * 10 + (c - '0'), 1000);
  if (dot != std::string_view::npos) {
    // "4.1" is 4.10 and "4.9" is 4.90: the minor number counts hundredths.
    std::string_view digits = windowsVersion.substr(dot + 1, 2);
    // Always reads two places, treating a missing or non-digit character as 0, so "4.9x" becomes
    // 90.
    for (size_t i = 0; i < 2; ++i) {
      const char c = i < digits.size() ? digits[i] : '0';
      minor = minor * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
    }
  }
  if (major < 4 || (major == 4 && minor < 10)) return "95";
  if (major == 4 && minor < 90) return "98";
  return "ME";
}

std::string RegistrySystemFileOf(std::string_view windowsDirectory, std::string_view edition) {
  // Only "95" keeps the .da0 name; every other edition text, unknown ones included, gets
  // System.dat.
  return Join(windowsDirectory, edition == "95" ? "System.da0" : "System.dat");
}

std::string RegistryUserFileOf(std::string_view windowsDirectory, std::string_view edition) {
  return Join(windowsDirectory, edition == "95" ? "User.da0" : "User.dat");
}

std::string RegistryClassesFileOf(std::string_view windowsDirectory, std::string_view edition) {
  // The empty result for non-ME editions is what SourcePath returns for the Classes rows there.
  return edition == "ME" ? Join(windowsDirectory, "Classes.dat") : std::string();
}

// The registry sources ignore sourceName and take their file from the edition; DriveC joins onto
// "C:" to give "C:\name". The final empty return covers only an out-of-range enum value.
std::string SourcePath(const StoreCopy& copy, std::string_view windowsDirectory,
                       std::string_view systemDirectory, std::string_view edition) {
  switch (copy.source) {
    case Source::RegistrySystem:
      return RegistrySystemFileOf(windowsDirectory, edition);
    case Source::RegistryUser:
      return RegistryUserFileOf(windowsDirectory, edition);
    case Source::RegistryClasses:
      return RegistryClassesFileOf(windowsDirectory, edition);
    case Source::WindowsFolder:
      return Join(windowsDirectory, copy.sourceName);
    case Source::SystemFolder:
      return Join(systemDirectory, copy.sourceName);
    case Source::DriveC:
      return Join("C:", copy.sourceName);
  }
  return {};
}

std::string RepairTargetPath(const StoreCopy& copy, std::string_view windowsDirectory) {
  std::string_view target = copy.repairTarget;
  if (target.empty()) return {};
  // Only an exact, case-sensitive "<W>" prefix is replaced. With "C:\WINDOWS", "<W>\Ifshlp.sys"
  // becomes "C:\WINDOWS\Ifshlp.sys", while "C:\Io.sys" is returned unchanged.
  if (target.substr(0, 3) == "<W>")
    return std::string(windowsDirectory) + std::string(target.substr(3));
  return std::string(target);
}

// Keeps the order of kFirstInstallOrder rather than the order of the table. A pair with no
// matching row is skipped silently. Both Classes rows are ME-only, so this yields 15 copies on ME
// and 13 on other editions.
std::vector<const StoreCopy*> FirstInstallCopies(std::string_view edition) {
  std::vector<const StoreCopy*> copies;
  for (const auto& [level, name] : kFirstInstallOrder) {
    const StoreCopy* copy = FindCopy(level, name);
    if (copy && AppliesTo(*copy, edition)) copies.push_back(copy);
  }
  return copies;
}

std::vector<const StoreCopy*> SizedCopies(std::string_view edition) {
  std::vector<const StoreCopy*> copies;
  for (const auto& copy : kCopies)
    if (copy.level == Level::First && *copy.sizeKey && AppliesTo(copy, edition))
      copies.push_back(&copy);
  return copies;
}

// These accessors return references to the constant tables, valid for the program's whole life.
const std::vector<StoreFile>& DosTools() {
  return kDosTools;
}
const std::vector<StoreFile>& ProductFiles() {
  return kProductFiles;
}
const std::vector<StoreFile>& WrittenFiles() {
  return kWrittenFiles;
}
const std::vector<std::string>& ObsoleteFiles() {
  return kObsoleteFiles;
}

}  // namespace keepora::safe::store
