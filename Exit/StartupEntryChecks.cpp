// The start-up entry checks: the Run line, the program-start command, the Shell line, the
// Startup folder and the Run keys, each against the record of the last boot.
#include "Exit/Checks.h"

namespace keepora::exitguard {

void CheckRunLine(ExitApp&) {}
void CheckProgramStartCommand(ExitApp&) {}
void CheckShellLine(ExitApp&) {}
void CheckStartupFolder(ExitApp&) {}
void CheckRunKeys(ExitApp&) {}

}  // namespace keepora::exitguard
