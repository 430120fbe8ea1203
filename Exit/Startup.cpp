// The load of the exit dialog: platform facts, the command verbs, the cabinet-file request, the
// single-instance rule, the gates, and the checks in their fixed order.
#include <string>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Getuse.h"
#include "common/Module1.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::exitguard {

namespace {

namespace section = settings::section;
namespace key = settings::key;

// The "startup" verb writes its entry under this key in the local-machine root; the entry is named
// "Keepora" and its value is kSafeProgram.
constexpr const char* kRunKey = "Software\\microsoft\\Windows\\Currentversion\\Run";
constexpr const char* kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kSafeProgram = "C:\\Keepora\\Safe.exe";
constexpr const char* kInterfaceProgram = "C:\\Keepora\\Keepface.exe";
constexpr const char* kFirstRegistry = "C:\\System.1st";
constexpr const char* kVendorTitle = "Velmora Utilities";
// Stored in CommonDialogFlags only after RunVerb has run, so the browse dialog reached through a
// verb opens with whatever flags were held before that point.
constexpr int kHideReadOnly = 4;

// Every setting this load reads comes from the one settings file, through ReadProfileText.
std::string Setting(ExitApp& app, const char* sectionName, const char* keyName) {
  return ReadProfileText(app, settings::kFile, sectionName, keyName);
}

// The browser path is recorded in every case: the located path, the path the user picks, or an
// empty text when the dialog is not answered with a file.
void Browse(ExitApp& app) {
  std::string path;
  app.Step("locate the browser", [&] { path = LocateBrowser(app); });
  bool found = false;
  // The empty test comes first, so DirSearch is never handed an empty path; a failed locate step
  // also leaves path empty and leads to the question.
  app.Step("look for the browser", [&] { found = !path.empty() && !DirSearch(app, path).empty(); });
  if (!found) {
    app.Step("ask for the browser", [&] {
      app.MsgBox(
          "Cannot find your browser. You will need to locate Microsoft's Iexplore.exe or "
          "Netscape's Netscape.exe",
          Buttons::OK, Icon::None, app.ProductTitle);
      const auto chosen = app.ui.OpenFileDialog("", "", app.CommonDialogFlags);
      path = chosen.kind == platform::FileDialogAnswer::Chosen ? chosen.path : std::string();
    });
  }
  app.Step("record the browser",
           [&] { WriteProfileText(app, settings::kFile, section::kInstallLog, key::kPath, path); });
}

// The command verbs, compared exactly and with case counting; each ends the program.
void RunVerb(ExitApp& app) {
  // The match is exact and counts case, so "Startup" or "uninstall" match no verb and fall through
  // to the ordinary load.
  const std::string& verb = app.commandLine;
  if (verb == "startup") {
    app.Step("write the Run entry", [&] {
      WriteRegistryValue(app, kHkeyLocalMachine, kRunKey, "Keepora", kSafeProgram, 1);
    });
  } else if (verb == "Uninstall") {
    // Starting at No means a question step that fails never uninstalls.
    Answer answer = Answer::No;
    app.Step("uninstall question", [&] {
      answer = app.MsgBox("Do you want to uninstall Keepora 2001?", Buttons::YesNo,
                          Icon::Exclamation, "Keepora 2001");
    });
    // RunUninstall is defined elsewhere, as an empty step until its real definition is linked in.
    if (answer == Answer::Yes) app.Step("uninstall", [&] { RunUninstall(app); });
  } else if (verb == "browse") {
    Browse(app);
  } else if (verb == "icon") {
    app.Step("write Max Cached Icons", [&] {
      WriteRegistryValue(app, kHkeyLocalMachine, kExplorerKey, "Max Cached Icons", "8000", 1);
    });
  } else if (verb == "update") {
    app.Step("record today", [&] {
      WriteProfileText(app, settings::kFile, section::kStart, key::kADate, app.TodayText());
    });
    app.Step("record the date of the first registry", [&] {
      // With no first-registry file, the CDate record keeps whatever value it already had.
      if (!FileExists(app, kFirstRegistry)) return;
      const std::string date = app.DateText(FileDateTime(app, kFirstRegistry).DatePart());
      WriteProfileText(app, settings::kFile, section::kStart, key::kCDate, date);
    });
  } else {
    // An empty or unknown command line returns without ending, and the normal load goes on.
    return;
  }
  // Every matched verb ends here, including an uninstall the user declined.
  app.EndProgram();
}

// The interface program asks, through [EXTRAS] Output = "1", for the Windows cabinet file.
void RequestCabinetFile(ExitApp& app) {
  // Astr holds the [EXTRAS] Output value read just before this call; any value other than "1"
  // skips the request.
  if (app.Astr != "1") return;
  app.Step("choose the expected cabinet", [&] {
    const std::string cab = Setting(app, section::kExtras, key::kCab);
    if (!cab.empty()) {
      // The interface program named the cabinet it wants: the dialog asks for that one.
      app.Astr = cab;
      return;
    }
    const std::string edition = Setting(app, section::kInstallLog, key::kWindowsVersion);
    // For example, an edition of "98" gives Win98_22.cab, while an empty or unlisted edition gives
    // Base2.cab.
    app.Astr = edition == "95" ? "Win95_02.cab" : edition == "98" ? "Win98_22.cab" : "Base2.cab";
  });
  std::string chosen;
  app.Step("cabinet dialog", [&] {
    // With Win98_22.cab this filter reads "Win98_22.cab(*.cab)|*.cab".
    const std::string filter = app.Astr + "(*.cab)|*.cab";
    const std::string title = "Locate the Windows Cabinet files" + app.Astr;
    const auto answer = app.ui.OpenFileDialog(title, filter, app.CommonDialogFlags);
    if (answer.kind == platform::FileDialogAnswer::Chosen) chosen = answer.path;
  });
  // Output is set back to "0" even when nothing was chosen, so the next load skips the request;
  // Input then records an empty path.
  app.Step("record the request done",
           [&] { WriteProfileText(app, settings::kFile, section::kExtras, key::kOutput, "0"); });
  app.Step("record the cabinet",
           [&] { WriteProfileText(app, settings::kFile, section::kExtras, key::kInput, chosen); });
  app.EndProgram();
}

// A second Exit on the machine brings the first forward (Alt+Space, then R: restore) and ends.
void KeepOneInstance(ExitApp& app) {
  // A true claim means this is the only instance, and the load continues.
  if (app.machine.processes().ClaimInstance(app.appTitle)) return;
  app.Step("bring the running instance forward", [&] {
    app.machine.processes().AppActivate(app.appTitle);
    app.machine.processes().SendKeys("% ", true);
    app.machine.processes().SendKeys("R", true);
  });
  app.EndProgram();
}

}  // namespace

void LoadMainWindow(ExitApp& app) {
  app.Step("read the Windows directory", [&] { ReadWindowsDirectory(app); });
  app.Step("read the System directory", [&] { ReadSystemDirectory(app); });
  app.Step("read the Windows version", [&] { ReadWindowsVersion(app); });
  // TestNum starts at 0; the start-up file checks later raise it to 9 or 10 for the exit dialog.
  app.TestNum = 0;
  app.ProductTitle = "Keepora 2001";

  RunVerb(app);

  app.CommonDialogFlags = kHideReadOnly;
  app.Step("read the cabinet request",
           [&] { app.Astr = Setting(app, section::kExtras, key::kOutput); });
  RequestCabinetFile(app);

  KeepOneInstance(app);

  // A missing Sysedit only warns; the load goes on.
  app.Step("look for Sysedit", [&] {
    if (FileExists(app, app.WindowsDirectory + "\\sysedit.Exe") ||
        FileExists(app, app.SystemDirectory + "\\sysedit.Exe"))
      return;
    app.MsgBox("You are missing the file " + app.SystemDirectory +
                   "\\Sysedit.exe. To obtain this file please see the help file and go to the "
                   "More Help for Keepora site.",
               Buttons::OK, Icon::None, "Keepora 2001");
  });

  // The gates.
  std::string network;
  app.Step("read Networkshutdown",
           [&] { network = Setting(app, section::kExtras, key::kNetworkShutdown); });
  // Only the exact text "0" ends the program; an empty record lets the load continue.
  if (network == "0") app.EndProgram();
  std::string boot;
  app.Step("read the boot option", [&] { boot = Setting(app, section::kStart, key::kBoot); });
  // Anything but "2", an empty record included, ends the load after the message.
  if (boot != "2") {
    app.Step("boot option message", [&] {
      app.MsgBox("You must have the boot option on Set Boot to use the feature", Buttons::OK,
                 Icon::None, kVendorTitle);
    });
    app.EndProgram();
  }

  // The checks, in their fixed order.
  app.Step("browser-hijack guard", [&] { CheckBrowserHijack(app, 0); });
  // This must come before CheckStartupFolder, which compares File1Count against the recorded
  // count.
  app.Step("point File1 at the Startup folder", [&] {
    app.File1Path = ReadRegistryValue(app, kHkeyCurrentUser, kShellFoldersKey, "startup");
    app.File1Pattern = "*.*";
  });
  app.Step("Run line", [&] { CheckRunLine(app); });
  app.Step("null file", [&] { CheckNullFile(app); });
  app.Step("kernel copy", [&] { CheckKernelCopy(app); });
  app.Step("program-start command", [&] { CheckProgramStartCommand(app); });
  app.Step("Shell line", [&] { CheckShellLine(app); });
  app.Step("Startup folder", [&] { CheckStartupFolder(app); });
  std::string bootRecord;
  app.Step("read the boot record",
           [&] { bootRecord = Setting(app, section::kSystemCheck, key::kCountWindows); });
  // With no boot record, these four steps are skipped. CheckRunKeys reads an empty record as 0, so
  // every value it counts would otherwise show as added.
  if (!bootRecord.empty()) {
    app.Step("Run keys", [&] { CheckRunKeys(app); });
    app.Step("pending changes", [&] { ShowPendingChanges(app); });
    app.Step("watch-out list", [&] { CheckWatchOutList(app); });
    app.Step("folder counts", [&] { CheckFolderCounts(app); });
  }
  app.Step("backup folder", [&] { CheckBackupFolder(app); });
  app.Step("start-up files", [&] { CheckStartupFiles(app); });
  app.Step("optional files", [&] { CheckOptionalFiles(app); });
  app.Step("VMM32 folder", [&] { CheckVmmFolder(app); });

  // The user asked for the file detail report: the interface program shows it.
  if (app.Mnum == 1) {
    app.Step("report hand-off", [&] {
      app.MsgBox("Click on Backup File Report when the Keepora 2001 interface starts.", Buttons::OK,
                 Icon::None, kVendorTitle);
      StartProgram(app, kInterfaceProgram, platform::kShowNormalFocus);
    });
    // The program ends here, so the exit dialog is not shown when the report is handed off.
    app.EndProgram();
  }

  // Reached only when no verb, cabinet request, second instance, gate or check has ended the
  // program.
  app.Step("present the exit dialog", [&] { PresentExitDialog(app); });
}

}  // namespace keepora::exitguard
