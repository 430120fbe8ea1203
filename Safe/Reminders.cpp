// Not built yet: each stage below does nothing until its own work lands.
#include "Safe/Stages.h"

namespace keepora::safe {

void RemindAndCheckDrives(SafeApp&) {}
void RestoreDesktopShortcut(SafeApp&) {}
void SettleAndCount(SafeApp&) {}

}  // namespace keepora::safe
