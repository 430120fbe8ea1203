// The boot guard's run: its windows and its one pass through the main window's load.
#include "Safe/SafeApp.h"

#include "Safe/Stages.h"

namespace keepora::safe {

SafeApp::SafeApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine)
    : Program(machine, ui, "Safe", std::move(commandLine)),
      Form1("Form1", "Form1"),
      Form2("Form2", ""),
      Form3("Form3", ""),
      frmTip("frmTip", "Tip of the Day") {
  BuildForms(*this);
}

void SafeMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine) {
  SafeApp app(machine, ui, commandLine);
  app.mainWindowUnload = [&app] { CloseTimeCheck(app); };
  LoadMainWindow(app);
  app.EndProgram();
}

}  // namespace keepora::safe
