// Module Shutdown: the calls that leave Windows on the user's behalf. Each asks the system to
// leave Windows in its way and then ends the program at once, whatever the system answered.
#pragma once

#include <cstdint>
#include <string>

#include "common/Program.h"

namespace keepora {

[[noreturn]] void ShutDownWindows(Program& p);  // ExitWindowsEx 1 (shut down), 1
[[noreturn]] void RestartWindows(Program& p);   // ExitWindowsEx 2 (reboot), 1
[[noreturn]] void LogOffWindows(Program& p);    // ExitWindowsEx 0 (log off), 1

// NT family only: enables the named privilege on the process token (attribute 2, enabled);
// disableAll is passed on as the call's disable-all argument. Nothing on Windows 95/98/ME.
void EnablePrivilege(Program& p, const std::string& privilegeName, int16_t disableAll);

}  // namespace keepora
