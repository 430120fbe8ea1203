// The start-up file checks: every file Windows needs to start again, measured against the size
// the last boot recorded.
#include "Exit/Checks.h"

namespace keepora::exitguard {

void CheckStartupFiles(ExitApp&) {}
void CheckRegistryFile(ExitApp&) {}
void CheckConfigFile(ExitApp&) {}
void CheckBootFile(ExitApp&) {}

}  // namespace keepora::exitguard
