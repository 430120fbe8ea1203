// The computer the programs run on, with one of each facility. On the emulated host it is a
// Windows 9x computer kept as a folder:
//   MACHINE/machine.ini   facts of the computer
//   MACHINE/drives/C/     drive C: (every one-letter folder under drives/ is a drive)
//   MACHINE/events.log    what the machine was asked to do
// On the Win32 host it is the Windows computer itself.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Result.h"

namespace keepora::platform {

struct MachineFacts {
  int platformId = 1;            // 1 = Windows 95/98/ME family, 2 = NT family
  std::string version = "4.10";  // "4.00", "4.10", "4.90"
  std::string windowsDirectory = "C:\\WINDOWS";
  std::string systemDirectory = "C:\\WINDOWS\\SYSTEM";
  std::optional<DateTime> now;  // the machine's time when a program starts; none = host clock
  WaitMode waits = WaitMode::Real;
  // "95", "98" or "ME" from the version.
  std::string Edition() const;
  int MajorVersion() const;
  int MinorVersion() const;
};

// Reads and writes machine.ini (host INI, not a file of the machine).
Result<MachineFacts> ReadMachineFacts(const std::filesystem::path& machineIni);
std::string FormatMachineIni(const MachineFacts& facts);

class Machine {
 public:
  // The emulated host: opens a machine folder. Refuses a folder that is not a machine (no
  // machine.ini or no drives/C) with a clear message.
  static Result<std::unique_ptr<Machine>> Open(const std::filesystem::path& dir);
  // The Win32 host: the computer the program runs on; programFolder (such as "C:\Keepora") holds
  // its event log.
  static Result<std::unique_ptr<Machine>> OpenThisComputer(const std::string& programFolder);
  ~Machine();

  const std::filesystem::path& Dir() const { return dir_; }
  const MachineFacts& Facts() const { return facts_; }
  Clock& clock() { return *clock_; }
  Locale& locale() { return *locale_; }
  FileSystem& files() { return *files_; }
  ProfileFiles& profiles() { return *profiles_; }
  Registry& registry() { return *registry_; }
  Processes& processes() { return *processes_; }
  EventLog& events() { return *events_; }

  // The writes the host could not carry out in this run (a full disk, a file-size limit), in
  // order: each left its target as it was.
  struct FailedWrite {
    std::string file;    // the Windows path
    std::string reason;  // the host's reason
  };
  const std::vector<FailedWrite>& FailedWrites() const { return failedWrites_; }

 private:
  Machine() = default;
  // Once a host has made the clock, files, profiles, registry and event log: the locale, the
  // report of failed writes and the processes.
  void WireParts();
  std::filesystem::path dir_;
  MachineFacts facts_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Locale> locale_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<ProfileFiles> profiles_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<EventLog> events_;
  std::vector<FailedWrite> failedWrites_;
};

}  // namespace keepora::platform
