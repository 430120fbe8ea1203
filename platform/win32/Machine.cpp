// The Windows computer the program runs on: its facts from the system (Windows and System
// directories, version), its own files, profile functions and registry, and the event log
// beside the product.
#include "platform/Machine.h"

#include <cstdlib>

#include "platform/win32/Win32.h"

namespace keepora::platform {

namespace {

// The Windows directory (system = false) or the System directory, as the system reports it. Under
// test, KEEPORA_WINDOWS_DIRECTORY and KEEPORA_SYSTEM_DIRECTORY name them instead (Wine names its
// own C:\windows and C:\windows\system32 whatever Windows it plays).
std::string DirectoryFrom(bool system) {
  if (const char* given =
          std::getenv(system ? "KEEPORA_SYSTEM_DIRECTORY" : "KEEPORA_WINDOWS_DIRECTORY");
      given != nullptr && *given != '\0')
    return given;
  char buffer[MAX_PATH + 1];
  const UINT n = system ? ::GetSystemDirectoryA(buffer, sizeof buffer)
                        : ::GetWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return std::string();
  return std::string(buffer, n);
}

}  // namespace

Result<std::unique_ptr<Machine>> Machine::Open(const std::filesystem::path&) {
  return MakeError(kErrorInvalidFunction,
                   "On Windows the programs act on the computer they run on: there is no machine "
                   "folder");
}

Result<std::unique_ptr<Machine>> Machine::OpenThisComputer(const std::string& programFolder) {
  MachineFacts facts;
  facts.windowsDirectory = DirectoryFrom(false);
  facts.systemDirectory = DirectoryFrom(true);
  if (facts.windowsDirectory.empty() || facts.systemDirectory.empty())
    return win32::LastError("The Windows directory cannot be read");
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;  // 148: the 8-bit form of the record
  if (!::GetVersionExA(&version)) return win32::LastError("The Windows version cannot be read");
  facts.platformId = static_cast<int>(version.dwPlatformId);
  facts.version =
      std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
  if (facts.version.size() < 4) facts.version += "0";
  facts.waits = WaitMode::Real;

  std::unique_ptr<Machine> machine(new Machine());
  machine->facts_ = facts;
  machine->clock_ = std::make_unique<Clock>(std::nullopt, WaitMode::Real);
  machine->files_ = std::make_unique<FileSystem>(std::filesystem::path(), *machine->clock_);
  machine->profiles_ = std::make_unique<ProfileFiles>(*machine->files_, facts.windowsDirectory,
                                                      std::filesystem::path());
  machine->registry_ =
      std::make_unique<Registry>(*machine->files_, facts.windowsDirectory, facts.Edition(),
                                 facts.platformId, std::filesystem::path());
  machine->events_ = std::make_unique<EventLog>(programFolder + "\\Events.log", *machine->clock_);
  machine->WireParts();
  machine->processes_->SetProgramFolder(programFolder);
  return machine;
}

}  // namespace keepora::platform
