// The boot guard's run: its windows and its one pass through the main window's load.
#include "Safe/SafeApp.h"

#include <cctype>

#include "Safe/Stages.h"
#include "platform/Text.h"

namespace keepora::safe {

SafeApp::SafeApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine)
    : Program(machine, ui, "Safe", std::move(commandLine)),
      Form1("Form1", "Form1"),
      Form2("Form2", ""),
      Form3("Form3", ""),
      frmTip("frmTip", "Tip of the Day") {
  // The four windows exist as members before BuildForms runs, and Form1 becomes the main window
  // only afterwards.
  BuildForms(*this);
  mainWindow = &Form1;
}

std::string SafeApp::WindowsDriveLetter() const {
  // Before start-up sets WindowsDrive, a WindowsDirectory of "c:\windows" gives "C".
  if (!WindowsDrive.empty()) return WindowsDrive;
  if (WindowsDirectory.empty()) return "";
  return std::string(1, platform::AsciiUpper(WindowsDirectory[0]));
}

std::string EditionOfVersion(const std::string& windowsVersion) {
  if (windowsVersion == "4.00") return "95";
  if (windowsVersion == "4.90") return "ME";
  // "4.10" and any unknown version, such as "4.03", fall through to "98".
  return "98";
}

void SafeMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine) {
  SafeApp app(machine, ui, commandLine);
  // The unload handler is set before the load, so a close during the load already runs
  // CloseTimeCheck. EndProgram runs once the load returns.
  app.mainWindowUnload = [&app] { CloseTimeCheck(app); };
  LoadMainWindow(app);
  app.EndProgram();
}

}  // namespace keepora::safe
