// The machine's profile (INI) functions: GetPrivateProfileString, GetPrivateProfileInt and
// WritePrivateProfileString as Windows 9x behaves, on files of the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keepora::platform {

class FileSystem;

// One key of a group written together.
struct ProfileWrite {
  std::string section;
  std::string key;
  std::string value;
};

class ProfileFiles {
 public:
  // windowsDirectory: where a bare file name is resolved. lockFile: host file locked around every
  // read-modify-write so that concurrent programs lose no update.
  ProfileFiles(FileSystem& files, std::string windowsDirectory, std::filesystem::path lockFile);

  // Copies at most bufferSize-1 characters of the value (or of the default) and returns them.
  std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view defaultValue, std::size_t bufferSize) const;
  // The leading decimal number of the value, modulo 2^32; defaultValue when the key is missing or
  // empty.
  uint32_t GetInt(std::string_view file, std::string_view section, std::string_view key,
                  int32_t defaultValue) const;
  // True when the value is on disk when the call returns.
  bool WriteString(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view value);
  // Writes keys that belong together (a list and its count) in one replacement of the file, in
  // order, as WriteString would one by one: a run stopped at any moment leaves all of them or
  // none. True when every value is on disk when the call returns.
  bool WriteStrings(std::string_view file, const std::vector<ProfileWrite>& writes);

  // The Windows path that a file name given to these functions names.
  std::string ResolveName(std::string_view file) const;

 private:
  FileSystem& files_;
  std::string windowsDirectory_;
  std::filesystem::path lockFile_;
  // Files read so far, parsed, with what their host files looked like when read.
  struct ReadCache;
  std::shared_ptr<ReadCache> readCache_;
};

// Pure text operations behind the functions above, exposed for tests.
namespace ini {
struct Lookup {
  bool found = false;
  std::string value;  // raw (trimmed, not unquoted)
};
Lookup Find(std::string_view content, std::string_view section, std::string_view key);
// Returns the new content after setting section/key to value, keeping every other line as it was.
std::string Set(std::string_view content, std::string_view section, std::string_view key,
                std::string_view value);
}  // namespace ini

}  // namespace keepora::platform
