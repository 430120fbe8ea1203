// The stages of the boot guard, each a step of the main window, named by what it does.
#pragma once

#include <optional>
#include <string>

#include "Safe/SafeApp.h"

namespace keepora::safe {

// Start-up and the close-time check (Form1.cpp).
void LoadMainWindow(SafeApp& app);
void CloseTimeCheck(SafeApp& app);
void BuildForms(SafeApp& app);

// The boot check (BootCheck.cpp): never returns.
[[noreturn]] void RunBootCheck(SafeApp& app);

// Boot records (BootRecords.cpp).
void RecordStartupEntries(SafeApp& app);
void RecordFileState(SafeApp& app);

// Change detection and summary (ChangeDetection.cpp): never returns.
[[noreturn]] void DetectChanges(SafeApp& app);

// Boot file repair (BootRepair.cpp).
void GuardCompressedDrive(SafeApp& app);
void WatchInstallRegistry(SafeApp& app);
void RepairBootFiles(SafeApp& app);

// Reminders and hand-offs (Reminders.cpp).
void RemindAndCheckDrives(SafeApp& app);
void RestoreDesktopShortcut(SafeApp& app);
void SettleAndCount(SafeApp& app);

// Compressed-drive handling (CompressedDrive.cpp).
void HandleCompressedDriveChange(SafeApp& app);

// Set-up and update (Setup.cpp): never returns.
[[noreturn]] void RunSetup(SafeApp& app);
// The Win.ini run line without the entries of an earlier version ("C:\SAFE.EXE" and the separator
// after it), in upper case; nothing when the line is 10 characters or fewer or holds no entry.
std::optional<std::string> RemoveOldRunEntries(const std::string& runLine);

// Registry text export (RegistryExport.cpp).
void ExportRegistryText(SafeApp& app);

// Boot-file capture (BootCapture.cpp).
void CaptureBootFilesFirstPart(SafeApp& app);
void CaptureBootFilesSecondPart(SafeApp& app);

// Gathering of MS-DOS tools (DosTools.cpp).
void GatherDosToolsFirstPart(SafeApp& app);
void GatherDosToolsSecondPart(SafeApp& app);

// The recovery kit (RecoveryKit.cpp).
void WriteRecoveryKit(SafeApp& app);
// The install-time registry file that OldReg.bat puts back ("C:\System.1st" first), or "".
std::string FindInstallTimeRegistry(SafeApp& app);
// C:\Keepora\OldReg.bat in the form the boot check writes after Windows was installed again.
void WriteOldRegBatFormB(SafeApp& app, const std::string& registryFile);

// Change report (ChangeReport.cpp): never returns.
[[noreturn]] void WriteChangeReport(SafeApp& app);

// Shell folder class (FolderClass.cpp).
void InstallFolderClass(SafeApp& app);

// Tip of the day (TipOfTheDay.cpp).
void ShowTipOfTheDay(SafeApp& app);
// Builds the tip window's controls (the tip of the day does this before showing it).
void BuildTipWindow(SafeApp& app);

}  // namespace keepora::safe
