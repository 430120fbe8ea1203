// The machine's registry, kept where Windows 9x keeps it (SYSTEM.DAT, USER.DAT and on ME
// CLASSES.DAT in the Windows directory), as REGEDIT4 text. Path-based calls standing for the
// Win32 registry functions; every result is a Windows error code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace keepora::platform {

class FileSystem;

enum class RootKey : int {
  ClassesRoot = 1,
  LocalMachine = 2,
  CurrentUser = 3,
  Users = 4,
  CurrentConfig = 5,
  DynData = 6,
};

enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegResourceList = 8,
  kRegFullResourceDescriptor = 9,
  kRegResourceRequirementsList = 10,
};

struct RegValue {
  uint32_t type = kRegSz;
  std::string data;  // raw bytes as stored (a string value holds its terminating NUL if written so)
};

class Registry {
 public:
  // platformId 1 (9x: deleting a key removes its subkeys) or 2 (NT: only empty keys).
  // edition "95", "98" or "ME" decides whether CLASSES.DAT exists. lockFile guards writes.
  Registry(FileSystem& files, std::string windowsDirectory, std::string edition, int platformId,
           std::filesystem::path lockFile);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // 0 when the key exists, kErrorFileNotFound when it does not.
  uint32_t OpenKey(RootKey root, std::string_view path) const;
  // Creates the key and every missing key above it.
  uint32_t CreateKey(RootKey root, std::string_view path);
  // 9x: removes the key with its subkeys. NT: kErrorAccessDenied when it has subkeys.
  uint32_t DeleteKey(RootKey root, std::string_view path);
  // SHDeleteKeyA: removes the key with its subkeys on both families.
  uint32_t DeleteTree(RootKey root, std::string_view path);
  Result<RegValue> QueryValue(RootKey root, std::string_view path, std::string_view name) const;
  // The key must exist (kErrorFileNotFound otherwise).
  uint32_t SetValue(RootKey root, std::string_view path, std::string_view name,
                    const RegValue& value);
  uint32_t DeleteValue(RootKey root, std::string_view path, std::string_view name);
  // Name of the subkey at index (stored order); kErrorNoMoreItems past the end.
  Result<std::string> EnumKey(RootKey root, std::string_view path, uint32_t index) const;
  Result<std::vector<std::string>> ValueNames(RootKey root, std::string_view path) const;
  Result<uint32_t> CountValues(RootKey root, std::string_view path) const;

  // REGEDIT4 export of the whole registry, or of one key (full name such as
  // "HKEY_LOCAL_MACHINE\Software\X") with its subkeys.
  Result<std::string> Export(std::optional<std::string> keyName) const;
  // Imports a REGEDIT4 (or "Windows Registry Editor Version 5.00") text.
  Status Import(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace keepora::platform
