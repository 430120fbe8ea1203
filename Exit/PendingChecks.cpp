// Steps whose own work has not landed yet. Each does nothing here, so that the start-up sequence
// already calls it at its place; when a step's real definition lands in a file of its own, its
// line here is deleted (two definitions do not link).
#include "Exit/Checks.h"

namespace keepora::exitguard {

// Known-threat markers and the watch-out list.
void CheckNullFile(ExitApp&) {}
void CheckKernelCopy(ExitApp&) {}
void CheckWatchOutList(ExitApp&) {}

// Folder contents checks.
void ShowPendingChanges(ExitApp&) {}
void CheckFolderCounts(ExitApp&) {}
void CheckBackupFolder(ExitApp&) {}
void CheckVmmFolder(ExitApp&) {}

// Optional files: the button does nothing visible, and no file is watched.
void BuildOptionalFilesForms(ExitApp&) {}
void RunOptionalFilesDialog(ExitApp&) {}
void CheckOptionalFiles(ExitApp&) {}

// Uninstall.
void RunUninstall(ExitApp&) {}

}  // namespace keepora::exitguard
