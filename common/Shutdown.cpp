// Module Shutdown: shut down, restart and log off. None adds the force flag: running programs
// are asked to close in the ordinary way and may still refuse.
#include "common/Shutdown.h"

#include "common/Registry.h"

namespace keepora {

namespace {

constexpr uint32_t kExitLogOff = 0;
constexpr uint32_t kExitShutDown = 1;
constexpr uint32_t kExitReboot = 2;
constexpr uint32_t kReserved = 1;
constexpr uint32_t kPrivilegeEnabled = 2;

[[noreturn]] void LeaveWindows(Program& p, uint32_t flags) {
  // The version facts are read again so that the platform is current.
  p.Step("read the Windows version", [&] { ReadWindowsVersion(p); });
  if (p.PlatformId == 2)
    p.Step("enable the shut-down privilege", [&] { EnablePrivilege(p, "SeShutdownPrivilege", 0); });
  p.Step("leave Windows", [&] { (void)p.machine.processes().ExitWindowsEx(flags, kReserved); });
  // Whatever the system answered, the program is gone while Windows closes the others.
  p.EndProgram();
}

}  // namespace

void ShutDownWindows(Program& p) {
  LeaveWindows(p, kExitShutDown);
}

void RestartWindows(Program& p) {
  LeaveWindows(p, kExitReboot);
}

void LogOffWindows(Program& p) {
  LeaveWindows(p, kExitLogOff);
}

void EnablePrivilege(Program& p, const std::string& privilegeName, int16_t disableAll) {
  if (p.PlatformId == 1) return;
  // The token is opened, the privilege looked up and adjusted; no result is examined.
  if (privilegeName == "SeShutdownPrivilege")
    (void)p.machine.processes().AdjustShutdownPrivilege(disableAll, kPrivilegeEnabled);
}

}  // namespace keepora
