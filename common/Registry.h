// Module Registry: profile (INI) access, platform facts and registry access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Program.h"
#include "platform/Profile.h"

namespace keepora {

// ---- Profile files. A bare file name is the file in the Windows directory.
std::string ReadProfileText(Program& p, const std::string& file, const std::string& section,
                            const std::string& key);
// 16-bit result; a value outside -32768..32767 fails the step.
int16_t ReadProfileNumber(Program& p, const std::string& file, const std::string& section,
                          const std::string& key);
void WriteProfileText(Program& p, const std::string& file, const std::string& section,
                      const std::string& key, const std::string& value);
// Keys that belong together (a list and its count) in one write of the file: a program stopped
// in between leaves the old group or the new one.
void WriteProfileTexts(Program& p, const std::string& file,
                       const std::vector<platform::ProfileWrite>& writes);

// ---- Platform facts: fill the program-wide values of p.
void ReadWindowsDirectory(Program& p);
void ReadSystemDirectory(Program& p);
void ReadWindowsVersion(Program& p);

// ---- Registry. Root key codes: 1 HKEY_CLASSES_ROOT, 2 HKEY_LOCAL_MACHINE, 3 HKEY_CURRENT_USER,
// 4 HKEY_USERS, 5 HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA.
inline constexpr int kHkeyClassesRoot = 1;
inline constexpr int kHkeyLocalMachine = 2;
inline constexpr int kHkeyCurrentUser = 3;
inline constexpr int kHkeyUsers = 4;
inline constexpr int kHkeyCurrentConfig = 5;
inline constexpr int kHkeyDynData = 6;

std::string ReadRegistryValue(Program& p, int root, const std::string& keyPath,
                              const std::string& valueName);
// Value type codes 1 (string), 3 (binary), 4 (double word); the key must exist.
long WriteRegistryValue(Program& p, int root, const std::string& keyPath,
                        const std::string& valueName, const std::string& value, int type);
void CreateRegistryKey(Program& p, int root, const std::string& keyPath);
void DeleteRegistryValue(Program& p, int root, const std::string& keyPath,
                         const std::string& valueName);
void DeleteRegistryKey(Program& p, int root, const std::string& keyPath);
bool RegistryKeyExists(Program& p, int root, const std::string& keyPath);
std::string CountRegistryValues(Program& p, int root, const std::string& keyPath);
// Ends the program with its messages when the registry has no such folder.
std::string FolderFromRegistry(Program& p, const std::string& folderName);

}  // namespace keepora
