// The backup store on drive C: "C:\Keepora" and its second level "C:\Keepora\Safe". One table
// names every copy of a start-up file, where it is taken from on each edition, when set-up takes
// it, the [FAILSAFE] key that holds its size, and whether it is protected between runs. Set-up,
// the boot file repair, the recovery kit and the shutdown guard all read these names from here.
//
// Free of the boot guard's own types: everything is given as plain text (the Windows and System
// directories without a trailing backslash, and the edition "95", "98" or "ME").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keepora::safe::store {

// The folders: always on drive C, whatever drive Windows is on.
inline constexpr const char* kFolder = "C:\\Keepora";
inline constexpr const char* kSecondLevelFolder = "C:\\Keepora\\Safe";

// "C:\Keepora\<name>" and "C:\Keepora\Safe\<name>".
std::string StorePath(std::string_view name);
std::string SecondLevelPath(std::string_view name);

enum class Level { First, Second };

// Where a copy is taken from.
enum class Source {
  RegistrySystem,   // the edition's system registry file (System.da0 on 95, System.dat otherwise)
  RegistryUser,     // the edition's user registry file (User.da0 on 95, User.dat otherwise)
  RegistryClasses,  // Classes.dat, Windows ME only
  WindowsFolder,    // <W>\<sourceName>
  SystemFolder,     // <S>\<sourceName>
  DriveC,           // C:\<sourceName>
};

// When set-up takes the copy: at a first install only, or at every set-up (updates included).
enum class Written { FirstInstall, EverySetup };

// Which editions have the copy.
enum class Editions { All, MeOnly, NotMe };

struct StoreCopy {
  Level level;
  const char* name;  // the copy's file name in its folder
  Source source;
  const char* sourceName;  // the file name for the folder sources; "" for the registry sources
  Written written;
  Editions editions;
  const char* sizeKey;  // the [FAILSAFE] key set-up fills with the copy's size, or ""
  // Carries archive, system, hidden and read-only between runs (the shutdown guard clears and
  // sets them again).
  bool protectedBetweenRuns;
  // Where the boot check puts the copy back by itself when the live file is missing, or "".
  // A leading "<W>" stands for the Windows directory.
  const char* repairTarget;

  std::string Path() const;  // full path of the copy
};

// Every copy of both levels: the first level in the order of the [FAILSAFE] size keys (ST, UT,
// CL, SI, WI, AT, CS), then the second level.
const std::vector<StoreCopy>& Copies();

// The copy of that name (case-insensitive) on that level, or nullptr.
const StoreCopy* FindCopy(Level level, std::string_view name);

bool AppliesTo(const StoreCopy& copy, std::string_view edition);

// The edition whose registry file names a Windows version uses: "95" below 4.10, "98" from 4.10 to
// 4.89, "ME" from 4.90 ("4.03", a later release of 95, keeps 95's files). For the file names only:
// a version the boot guard does not know is no edition of its own.
std::string RegistryFamilyOf(std::string_view windowsVersion);

// The live files the copies are taken from.
std::string RegistrySystemFileOf(std::string_view windowsDirectory, std::string_view edition);
std::string RegistryUserFileOf(std::string_view windowsDirectory, std::string_view edition);
// "" on editions other than ME.
std::string RegistryClassesFileOf(std::string_view windowsDirectory, std::string_view edition);

// The full path of the file a copy is taken from on that edition.
std::string SourcePath(const StoreCopy& copy, std::string_view windowsDirectory,
                       std::string_view systemDirectory, std::string_view edition);
// The full path a copy is put back to by the boot check, or "" when it is not.
std::string RepairTargetPath(const StoreCopy& copy, std::string_view windowsDirectory);

// The copies that set-up takes at a first install only, in the order it takes them.
std::vector<const StoreCopy*> FirstInstallCopies(std::string_view edition);

// The copies with a [FAILSAFE] size key that apply to the edition, in the order of the keys.
std::vector<const StoreCopy*> SizedCopies(std::string_view edition);

// A file the store holds besides the copies, and where it comes from.
struct StoreFile {
  const char* name;
  const char* origin;  // "<W>\Command\Extract.exe", "product", "recovery kit", …
};

// The MS-DOS tools the recovery kit calls, gathered at every set-up.
const std::vector<StoreFile>& DosTools();
// The product's own files, placed by its installer.
const std::vector<StoreFile>& ProductFiles();
// Files the programs write in the store besides the copies.
const std::vector<StoreFile>& WrittenFiles();

// Obsolete files set-up deletes when present, as full paths, in the order it deletes them.
const std::vector<std::string>& ObsoleteFiles();

}  // namespace keepora::safe::store
