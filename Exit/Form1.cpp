// The exit dialog: its controls, the presentation step that fills it from what the checks found,
// the one-time hint, and its three buttons.
#include <string>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "common/Shutdown.h"

namespace keepora::exitguard {

namespace {

using platform::Control;
using platform::ControlKind;
namespace section = settings::section;
namespace key = settings::key;

constexpr const char* kVendorTitle = "Velmora Utilities";
constexpr const char* kBackupPif = "C:\\Keepora\\Exit To Dos.pif";

void Select(ExitApp& app, const char* option) {
  for (const char* name : {"Option1", "Option2", "Option3", "Option4"})
    app.Form1[name].value = std::string(name) == option ? 1 : 0;
}

std::string ReadOther(ExitApp& app, const char* keyName) {
  return ReadProfileText(app, settings::kFile, section::kOther, keyName);
}

// Remembers the choice, takes the window out of the topmost band and hides it: what every exit
// does before it leaves.
void LeaveDialog(ExitApp& app, const char* choice) {
  app.Step("remember the choice", [&] {
    WriteProfileText(app, settings::kFile, section::kOther, key::kShutDown, choice);
  });
  app.Step("leave the topmost band", [&] { SetTopmost(app, app.Form1, 0); });
  app.Step("hide the exit dialog", [&] {
    app.Form1.visible = false;
    app.ui.Hide(app.Form1);
  });
}

// Starts the program information file that restarts the computer in MS-DOS mode, and ends.
[[noreturn]] void StartMsDosMode(ExitApp& app, const std::string& pif) {
  LeaveDialog(app, "3");
  app.Step("start MS-DOS mode", [&] { StartProgram(app, "\"" + pif + "\"", platform::kShowHide); });
  app.EndProgram();
}

void ExitToMsDos(ExitApp& app) {
  const std::string shortPif = app.WindowsDirectory + "\\Exitto~1.pif";
  const std::string longPif = app.WindowsDirectory + "\\Exit To Dos.pif";
  // The product's copy is put into the Windows directory once; when that does not bring the file
  // there, the user is told instead of trying again.
  bool copied = false;
  for (;;) {
    bool shortThere = false, longThere = false, backupThere = false;
    app.Step("look for the short-named file", [&] { shortThere = FileExists(app, shortPif); });
    if (shortThere) StartMsDosMode(app, shortPif);
    app.Step("look for the file", [&] { longThere = FileExists(app, longPif); });
    if (longThere) StartMsDosMode(app, longPif);
    if (!copied) {
      app.Step("look for the product's file", [&] { backupThere = FileExists(app, kBackupPif); });
    }
    if (backupThere) {
      copied = true;
      app.Step("copy the product's file", [&] { FileCopy(app, kBackupPif, longPif); });
      continue;
    }
    app.Step("file missing message", [&] {
      app.MsgBox("Unable to exit to dos. File missing.", Buttons::OK, Icon::None, "Keepora 2001");
    });
    return;
  }
}

}  // namespace

void BuildForm1(ExitApp& app) {
  platform::Window& f = app.Form1;
  f.caption = "Keepora 2001";
  f.width = 3960;
  f.height = 3060;
  f.controlBox = false;
  f.minButton = false;
  f.maxButton = false;
  f.visible = false;

  f.Add("Frame1", ControlKind::Frame, "What do you want the computer to do?", 120, 120, 3735, 1575);
  auto option = [&](const char* name, const char* text, int left, int top, int width, int height) {
    Control& c = f.Add(name, ControlKind::OptionButton, text, left, top, width, height);
    c.container = "Frame1";
  };
  option("Option1", "Shut Down Windows", 720, 240, 2055, 255);
  option("Option2", "Restart My Computer", 720, 600, 2055, 195);
  option("Option4", "Log on as new user", 720, 840, 2775, 315);
  option("Option3", "Restart in MS-DOS mode", 720, 1200, 2295, 195);
  f["Option1"].value = 1;  // selected in the design

  f.Add("Label1", ControlKind::Label, "", 0, 1920, 3015, 255).align = Control::Align::Center;
  f.Add("Label2", ControlKind::Label, "", 0, 2280, 3015, 375).align = Control::Align::Center;
  // The traffic light: green, yellow, red, all in one place; one is shown.
  // The picture's text names its light for a backend that cannot draw it; the window backend
  // draws the light its picture names.
  const char* const lights[][3] = {{"Image1(0)", "green light", "light:green"},
                                   {"Image1(1)", "yellow light", "light:yellow"},
                                   {"Image1(2)", "red light", "light:red"}};
  for (const auto& [name, light, picture] : lights)
    f.Add(name, ControlKind::Picture, light, 3360, 1845, 480, 480, false).picture = picture;

  f.Add("Command1", ControlKind::Button, "OK", 120, 2640, 975, 375).onClick = [&app] {
    OkClicked(app);
  };
  f.Add("Command2", ControlKind::Button, "Cancel", 1200, 2640, 975, 375).onClick = [&app] {
    CancelClicked(app);
  };
  f.Add("Command3", ControlKind::Button, "Optional Files", 2280, 2640, 1575, 375).onClick = [&app] {
    RunOptionalFilesDialog(app);
    // The dialog shows this window again: it becomes active.
    ActivateForm1(app);
  };
  // The folder list the checks count with: it has no place of its own.
  f.Add("File1", ControlKind::FileList, "", 0, 0, 0, 0, false);
}

void PresentExitDialog(ExitApp& app) {
  platform::Window& f = app.Form1;
  app.Step("optional files line", [&] {
    if (ReadOther(app, key::kSet).empty()) {
      f["Label1"].text = "No Optional files selected";
    } else if (app.OptionalState == 0) {
      f["Label1"].text = "Optional files appear OK";
    } else if (app.OptionalState == 2) {
      f["Label1"].text = "Optional files are missing!";
    } else {
      f["Label1"].text = "Optional files have changed";
      app.OptionalState = 3;
    }
  });
  app.Step("MS-DOS option", [&] {
    if (app.WindowsVersion == "4.90")
      f["Option3"].visible = false;
    else if (FileExists(app, app.WindowsDirectory + "\\Exit to Dos.pif"))
      f["Option3"].visible = true;
  });
  app.Step("preselect the last choice", [&] {
    const std::string last = ReadOther(app, key::kShutDown);
    Select(app, last == "1"   ? "Option1"
                : last == "2" ? "Option2"
                : last == "4" ? "Option4"
                              : "Option3");
  });
  app.Step("system files lines", [&] {
    if (app.TestNum == 0) {
      f["Label2"].text = "System files appear OK";
    } else if (app.TestNum == 10) {
      f["Label1"].text = "System files changed!";
      f["Label2"].text = "You should check the files!";
    } else if (app.TestNum == 9) {
      f["Label2"].text = "The Registry changed!";
    }
  });
  app.Step("traffic light", [&] {
    int light = 0;
    if (app.TestNum == 10) light = 2;
    if (app.TestNum == 9) light = 1;
    if (app.OptionalState == 2) light = 2;
    if (app.TestNum == 0 && app.OptionalState == 3) light = 1;
    f["Image1(" + std::to_string(light) + ")"].visible = true;
  });
  app.Step("put the dialog on top", [&] { SetTopmost(app, f, -1); });
}

void ActivateForm1(ExitApp& app) {
  app.Step("first-display hint", [&] {
    if (!ReadOther(app, "left").empty()) return;
    WaitSeconds(app, 1);
    app.MsgBox(
        "If you click on the Optional Files button you can add files to the Optional File List "
        "for Velmora Utilities to verify before shutting down.",
        Buttons::OK, Icon::None, kVendorTitle);
    WriteProfileText(app, settings::kFile, section::kOther, key::kLeft, "1");
  });
}

void OkClicked(ExitApp& app) {
  platform::Window& f = app.Form1;
  if (f["Option1"].value == 1) {
    LeaveDialog(app, "1");
    ShutDownWindows(app);
  }
  if (f["Option2"].value == 1) {
    LeaveDialog(app, "2");
    RestartWindows(app);
  }
  if (f["Option4"].value == 1) {
    LeaveDialog(app, "4");
    Answer answer = Answer::No;
    app.Step("log off question", [&] {
      answer = app.MsgBox("Are you sure you want to log off?", Buttons::YesNo, Icon::None,
                          "Log Off Windows");
    });
    if (answer == Answer::Yes) LogOffWindows(app);
    app.EndProgram();
  }
  ExitToMsDos(app);
}

void CancelClicked(ExitApp& app) {
  app.EndProgram();
}

}  // namespace keepora::exitguard
