// The boot guard's main window: its load (start-up and the command verbs), its close-time check,
// and the windows it owns besides the tip window.
#include <cctype>
#include <string>
#include <vector>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::safe {

namespace {

using platform::Control;
using platform::ControlKind;
using platform::Window;

// The store folder. At load it gets the system attribute, but only if it already exists; a missing
// folder is not created here.
constexpr const char* kBackupFolder = "C:\\Keepora";
// The kit's start batch file. Its date, compared with the program's, decides whether the kit is
// rewritten at load; if the file is absent, that test is skipped.
constexpr const char* kKitBatch = "C:\\Keepora\\Keepora.bat";
constexpr const char* kSafeProgram = "C:\\Keepora\\Safe.exe";
// Key under HKEY_LOCAL_MACHINE; the "delete" verb removes the program's value from it.
constexpr const char* kRunKey = "software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kCorruptionMessage =
    "A system file appears to have been corrupted. You can check all system files sizes by "
    "clicking on Backup File Report. Do not save files until all zero byte files have been "
    "replaced!";

// All four attributes at once. The close-time check sets the host boot files and registry files to
// kAttrNormal first and puts this whole set back after the size test.
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

// Used only for Form1's two hidden tool controls, which need no position; the other windows'
// controls are made by Window::Add with coordinates.
Control MakeControl(std::string name, ControlKind kind, std::string text, bool visible = true) {
  Control control;
  control.name = std::move(name);
  control.kind = kind;
  control.text = std::move(text);
  control.visible = visible;
  return control;
}

// Paths are built from HostDrive as it stands, so it must hold the host letter before the
// close-time check. With "D", the first path is D:\IO.sys.
std::vector<std::string> HostDriveFiles(const SafeApp& app) {
  return {app.HostDrive + ":\\IO.sys", app.HostDrive + ":\\MSDOS.sys",
          app.HostDrive + ":\\DRVSPACE.BIN", app.HostDrive + ":\\DBLSPACE.INI"};
}

// Two files on every edition and three on ME. WindowsEdition must already be set, as
// LoadMainWindow does, or the Classes file is left out.
std::vector<std::string> RegistryFiles(const SafeApp& app) {
  std::vector<std::string> files{app.RegistrySystemFile, app.RegistryUserFile};
  if (app.WindowsEdition == "ME") files.push_back(app.RegistryClassesFile);
  return files;
}

}  // namespace

// Only sets up the four windows' properties and controls and leaves each one hidden. The OK
// handler captures app by reference, so app must outlive Form3.
void BuildForms(SafeApp& app) {
  // Form1: the hidden main window and its tool controls.
  app.Form1.visible = false;
  app.Form1.Add(MakeControl("List1", ControlKind::ListBox, "", false));
  app.Form1.Add(MakeControl("File1", ControlKind::FileList, "", false));

  // Form2: the wait window, 4245 × 1680 twips with neither caption nor control box. The title
  // label is red on black; the three frames of the hourglass lie on one spot at its right; a
  // sunken double line separates the title from the line under it.
  Window& wait = app.Form2;
  wait.visible = false;
  wait.width = 4245;
  wait.height = 1680;
  wait.controlBox = wait.minButton = wait.maxButton = false;
  Control& title = wait.Add("Label1", ControlKind::Label, "Please Wait!", 240, 150, 2895, 525);
  title.foreColor = 0xFF0000;
  title.backColor = 0x000000;
  title.fontSize = 18;
  title.bold = true;
  title.bordered = true;
  title.align = Control::Align::Center;
  Control& checking = wait.Add("Label2", ControlKind::Label,
                               "Keepora 2001 is checking the file system.", 240, 1035, 3675, 375);
  checking.bordered = true;
  checking.align = Control::Align::Center;
  // The three hourglass frames share one position, and only frame 0 is created visible, so until
  // something changes their visibility only frame 0 shows.
  for (int i = 0; i < 3; ++i) {
    Control& frame = wait.Add("Image1(" + std::to_string(i) + ")", ControlKind::Picture, "", 3480,
                              165, 480, 480, i == 0);
    frame.picture = "wait:" + std::to_string(i);
  }
  wait.Add("Line1", ControlKind::Picture, "", 120, 855, 3915, 15).picture = "line:shadow";
  wait.Add("Line2", ControlKind::Picture, "", 120, 870, 3915, 15).picture = "line:highlight";

  // Form3: the lock-out notice, 5055 × 3195 twips, no control box. A frame holds the two red
  // lines; under it the closing line, the check box and the button.
  Window& notice = app.Form3;
  notice.visible = false;
  notice.width = 5055;
  notice.height = 3195;
  notice.controlBox = notice.minButton = notice.maxButton = false;
  notice.Add("Frame1", ControlKind::Frame, "", 120, 60, 4725, 1935);
  const char* lines[] = {"If you get locked out of Windows, go to the C Prompt and type Keepora",
                         "If in Safe Mode click on   Restore with Current"};
  // Both red lines sit inside Frame1 through container, each 4485 wide: the first at 180 and 960
  // high, the second at 1200 and 660 high.
  for (int i = 0; i < 2; ++i) {
    Control& line = notice.Add("Label1(" + std::to_string(i) + ")", ControlKind::Label, lines[i],
                               120, i == 0 ? 180 : 1200, 4485, i == 0 ? 960 : 660);
    line.container = "Frame1";
    line.foreColor = 0xFF0000;
    line.fontSize = 13.5;
    line.align = Control::Align::Center;
  }
  Control& rest = notice.Add("Label2", ControlKind::Label, "Keepora 2001 will do the rest", 120,
                             2100, 4725, 375);
  rest.foreColor = 0x000080;
  rest.fontSize = 12;
  rest.align = Control::Align::Center;
  notice.Add("Check1", ControlKind::CheckBox, "Do not show me this again", 240, 2580, 2895, 315);
  Control& ok = notice.Add("Command1", ControlKind::Button, "OK", 3720, 2520, 1095, 375);
  // The setting is written only when the box is ticked. An unticked box leaves whatever value the
  // settings file already holds.
  ok.onClick = [&app] {
    app.Step("lock-out notice OK", [&app] {
      if (app.Form3["Check1"].value == 1) {
        WriteProfileText(app, settings::kFile, settings::section::kExtras,
                         settings::key::kShowScreen, "1");
      }
    });
    // Hidden, not unloaded: the boot check waits for exactly this.
    app.ui.Hide(app.Form3);
    // The visible flag is kept in step with the hidden window, so code that reads Form3.visible
    // sees the change.
    app.Form3.visible = false;
  };

  // frmTip: the tip of the day fills its own window.
  app.frmTip.visible = false;
}

// Gathers the Windows facts in order, then acts on the command line. "delete", "setup" and "log"
// each run one step and end the program. Any other command line goes on to the kit refresh test
// and then the boot check.
void LoadMainWindow(SafeApp& app) {
  app.ProductTitle = "Keepora 2001";
  app.Step("read the Windows directory", [&] { ReadWindowsDirectory(app); });
  app.Step("read the System directory", [&] { ReadSystemDirectory(app); });
  app.Step("read the Windows version", [&] { ReadWindowsVersion(app); });
  app.Step("set the Windows drive", [&] { app.WindowsDrive = app.WindowsDriveLetter(); });
  app.Step("record the screen resolution", [&] {
    const std::string resolution =
        ReadRegistryValue(app, kHkeyLocalMachine, "Config\\0001\\Display\\Settings", "Resolution");
    WriteProfileText(app, settings::kFile, settings::section::kScreen, settings::key::kResolution,
                     resolution);
  });
  // Comes after the version read because the edition is derived from WindowsVersion. RegistryFiles
  // relies on it later.
  app.Step("set the Windows edition",
           [&] { app.WindowsEdition = EditionOfVersion(app.WindowsVersion); });
  app.Step("mark the backup folder as a system folder", [&] {
    if (FolderExists(app, kBackupFolder)) SetAttr(app, kBackupFolder, platform::kAttrSystem);
  });

  // The verbs, compared exactly.
  if (app.commandLine == "delete") {
    app.Step("delete the Run value",
             [&] { DeleteRegistryValue(app, kHkeyLocalMachine, kRunKey, "Keepora"); });
    // Each verb ends the program right after its step, so a verb never reaches the kit refresh or
    // the boot check.
    app.EndProgram();
  }
  if (app.commandLine == "setup") {
    app.Step("set-up", [&] { RunSetup(app); });
    app.EndProgram();
  }
  if (app.commandLine == "log") {
    app.Step("change report", [&] { WriteChangeReport(app); });
    app.EndProgram();
  }

  // Refresh the kit's start batch file when it is older, by date, than the program.
  app.Step("kit refresh test", [&] {
    if (!FileExists(app, kKitBatch)) return;
    // Only the date parts are compared. A batch file written earlier on the same day as the
    // program counts as current and is not rewritten.
    const auto batchDate = FileDateTime(app, kKitBatch).DatePart();
    const auto programDate = FileDateTime(app, kSafeProgram).DatePart();
    if (batchDate < programDate) {
      // The flag is set before WriteRecoveryKit runs and is not reset here, so it is still true
      // during the boot check that follows.
      app.KitRefreshOnly = true;
      WriteRecoveryKit(app);
    }
  });

  // Runs whether or not the kit was refreshed; the program then ends.
  app.Step("boot check", [&] { RunBootCheck(app); });
  app.EndProgram();
}

// Works in three passes, in order: attributes set to normal, sizes tested, then the full
// protective set applied again. Host files are skipped when absent; registry files get no
// existence test.
void CloseTimeCheck(SafeApp& app) {
  const auto hostFiles = HostDriveFiles(app);
  for (const auto& file : hostFiles) {
    app.Step("clear attributes of " + file, [&] {
      if (FileExists(app, file)) SetAttr(app, file, platform::kAttrNormal);
    });
  }
  for (const auto& file : RegistryFiles(app)) {
    app.Step("clear attributes of " + file, [&] { SetAttr(app, file, platform::kAttrNormal); });
  }

  // Size test: a file of length 0, or one that cannot be measured, brings the message once.
  const std::string& windows = app.WindowsDirectory;
  std::vector<std::string> measured{app.RegistrySystemFile,
                                    app.RegistryUserFile,
                                    windows + "\\System.INI",
                                    windows + "\\Win.INI",
                                    windows + "\\himem.sys",
                                    windows + "\\Dblbuff.sys",
                                    windows + "\\Ifshlp.sys",
                                    windows + "\\Ramdrive.sys",
                                    windows + "\\Protocol.INI",
                                    "C:\\MSDOS.SYS",
                                    "C:\\IO.SYS"};
  // On version 4.90 the two DriveSpace files are not tested. That makes 12 files there and 14
  // elsewhere, with Command.com last either way.
  if (app.WindowsVersion != "4.90") {
    measured.push_back("C:\\DRVSPACE.BIN");
    measured.push_back("C:\\DBLSPACE.ini");
  }
  measured.push_back("C:\\Command.com");
  bool corrupted = false;
  for (const auto& file : measured) {
    // Step's false result, for a body that failed, also counts as corruption, so a file that
    // cannot be measured brings the same message as an empty one.
    const bool measuredOk = app.Step("measure " + file, [&] {
      if (FileLen(app, file) == 0) corrupted = true;
    });
    if (!measuredOk) corrupted = true;
  }
  // Shown once, however many files were empty or could not be measured.
  if (corrupted) {
    app.Step("corruption message",
             [&] { app.MsgBox(kCorruptionMessage, Buttons::OK, Icon::None, "Keepora 2001"); });
  }

  // The host files get the protective set only when they exist. The registry files below get it
  // unconditionally.
  for (const auto& file : hostFiles) {
    app.Step("protect " + file, [&] {
      if (FileExists(app, file)) SetAttr(app, file, kProtected);
    });
  }
  for (const auto& file : RegistryFiles(app)) {
    app.Step("protect " + file, [&] { SetAttr(app, file, kProtected); });
  }
  app.EndProgram();
}

}  // namespace keepora::safe
