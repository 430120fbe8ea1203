// The shutdown guard's run: its windows, the load of its main window, and the exit dialog.
#include "Exit/ExitApp.h"

#include "Exit/Checks.h"
#include "common/FileOperations.h"

namespace keepora::exitguard {

ExitApp::ExitApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine)
    : Program(machine, ui, "Shutaway", std::move(commandLine)),
      Form1("Form1", "Keepora 2001"),
      Form2("Form2", ""),
      Form3("Form3", "") {
  BuildForm1(*this);
  BuildOptionalFilesForms(*this);
}

std::size_t ExitApp::File1Count() {
  if (File1Path.empty()) return 0;
  std::size_t count = 0;
  ForEachFolderFile(*this, File1Path, [&](const platform::FileInfo& file) {
    if (!file.isDirectory() && (platform::MatchesWildcard(File1Pattern, file.name) ||
                                platform::MatchesWildcard(File1Pattern, file.shortName)))
      ++count;
  });
  return count;
}

void ExitMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine) {
  ExitApp app(machine, ui, commandLine);
  LoadMainWindow(app);
  // Every check has passed: the dialog is shown and waits for the user's button. Each button
  // ends the program, except OK in MS-DOS mode when no program information file can be found.
  app.Form1.visible = true;
  app.ui.Show(app.Form1);
  ActivateForm1(app);
  app.ui.WaitOn(app.Form1, [&app] { return !app.Form1.visible; });
  app.EndProgram();
}

}  // namespace keepora::exitguard
