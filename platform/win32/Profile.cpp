// The profile (INI) functions of Windows itself. Windows 9x keeps a profile file it has written
// in a cache of its own; a write is followed by the call that flushes that cache, so that the
// other program and the MS-DOS recovery kit read what was written. A bare file name is the file in
// the Windows directory, resolved here as the system would.
#include "platform/Profile.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/Win32.h"

namespace keepora::platform {

ProfileFiles::ProfileFiles(FileSystem& files, std::string windowsDirectory,
                           std::filesystem::path lockFile)
    : files_(files),
      windowsDirectory_(std::move(windowsDirectory)),
      lockFile_(std::move(lockFile)) {}

std::string ProfileFiles::ResolveName(std::string_view file) const {
  if (file.find_first_of("\\/:") != std::string_view::npos) return std::string(file);
  return windowsDirectory_ + "\\" + std::string(file);
}

std::string ProfileFiles::GetString(std::string_view file, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize) const {
  if (bufferSize == 0) return std::string();
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD n = ::GetPrivateProfileStringA(
      win32::Z(section).c_str(), win32::Z(key).c_str(), win32::Z(defaultValue).c_str(),
      buffer.data(), static_cast<DWORD>(bufferSize), ResolveName(file).c_str());
  return std::string(buffer.data(), std::min<std::size_t>(n, bufferSize - 1));
}

uint32_t ProfileFiles::GetInt(std::string_view file, std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  return ::GetPrivateProfileIntA(win32::Z(section).c_str(), win32::Z(key).c_str(), defaultValue,
                                 ResolveName(file).c_str());
}

bool ProfileFiles::WriteString(std::string_view file, std::string_view section,
                               std::string_view key, std::string_view value) {
  const std::string f = ResolveName(file);
  const bool written = ::WritePrivateProfileStringA(
      win32::Z(section).c_str(), win32::Z(key).c_str(), win32::Z(value).c_str(), f.c_str());
  // Windows 9x writes the file from its profile cache when told to flush it (all NULL).
  ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str());
  return written;
}

bool ProfileFiles::WriteStrings(std::string_view file, const std::vector<ProfileWrite>& writes) {
  // The system's profile functions change one key at a time: the keys go in order, and the
  // cache is flushed once they are all written.
  const std::string f(file);
  bool written = true;
  for (const ProfileWrite& write : writes)
    written &=
        ::WritePrivateProfileStringA(win32::Z(write.section).c_str(), win32::Z(write.key).c_str(),
                                     win32::Z(write.value).c_str(), f.c_str()) != 0;
  ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, f.c_str());
  return written;
}

}  // namespace keepora::platform
