#include "Exit/ExitApp.h"

#include "common/Registry.h"

namespace keepora::exitguard {

ExitApp::ExitApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine)
    : Program(machine, ui, "Shutaway", std::move(commandLine)) {}

void ExitMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine) {
  ExitApp app(machine, ui, commandLine);
  app.ProductTitle = "Keepora 2001";
  app.Step("read the Windows directory", [&] { ReadWindowsDirectory(app); });
  app.Step("read the System directory", [&] { ReadSystemDirectory(app); });
  app.Step("read the Windows version", [&] { ReadWindowsVersion(app); });
  // The checks and the exit dialog come with their own work; until then Exit ends here.
  app.EndProgram();
}

}  // namespace keepora::exitguard
