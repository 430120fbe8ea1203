// The steps of the shutdown guard: start-up, the exit dialog and every check it runs before the
// user may leave Windows. Each check takes the run, works on the main window's fields, and either
// returns or ends the program.
#pragma once

#include "Exit/ExitApp.h"

namespace keepora::exitguard {

// ---- Start-up (Startup.cpp): the load of the main window. Runs the verbs, the cabinet-file
// request, the single-instance rule and the gates, then the checks below in this order:
//    CheckBrowserHijack (common/Module1), File1 at the Startup folder,
//    CheckRunLine, CheckNullFile, CheckKernelCopy,
//    CheckProgramStartCommand, CheckShellLine, CheckStartupFolder,
//    when [System Check] Windows is set: CheckRunKeys, ShowPendingChanges, CheckWatchOutList,
//                                        CheckFolderCounts,
//    CheckBackupFolder, CheckStartupFiles, CheckOptionalFiles, CheckVmmFolder,
// then the report hand-off and the presentation of the exit dialog. Returns when the dialog is
// ready to be shown; every other path ends the program.
void LoadMainWindow(ExitApp& app);

// ---- The exit dialog (Form1.cpp).
void BuildForm1(ExitApp& app);
// Fills the status lines, the options and the light, and puts the window on top.
void PresentExitDialog(ExitApp& app);
// The one-time hint, each time the window becomes active.
void ActivateForm1(ExitApp& app);
// The buttons.
void OkClicked(ExitApp& app);
[[noreturn]] void CancelClicked(ExitApp& app);

// ---- Start-up entry checks (StartupEntryChecks.cpp).
void CheckRunLine(ExitApp& app);
void CheckProgramStartCommand(ExitApp& app);
void CheckShellLine(ExitApp& app);
void CheckStartupFolder(ExitApp& app);
void CheckRunKeys(ExitApp& app);

// ---- Start-up file checks (StartupFileChecks.cpp).
void CheckStartupFiles(ExitApp& app);
void CheckRegistryFile(ExitApp& app);
void CheckConfigFile(ExitApp& app);
void CheckBootFile(ExitApp& app);

// ---- Known-threat markers and the watch-out list.
void CheckNullFile(ExitApp& app);
void CheckKernelCopy(ExitApp& app);
void CheckWatchOutList(ExitApp& app);

// ---- Folder contents checks.
void ShowPendingChanges(ExitApp& app);
void CheckFolderCounts(ExitApp& app);
void CheckBackupFolder(ExitApp& app);
void CheckVmmFolder(ExitApp& app);

// ---- Optional files and their dialog.
// Fills the controls of Form2 and Form3 (called once, when the run's windows are made).
void BuildOptionalFilesForms(ExitApp& app);
// The Optional Files button of the exit dialog: hides Form1, runs the dialog, shows Form1 again.
void RunOptionalFilesDialog(ExitApp& app);
void CheckOptionalFiles(ExitApp& app);

// ---- Uninstall (the verb "Uninstall" after the user's Yes).
void RunUninstall(ExitApp& app);

}  // namespace keepora::exitguard
