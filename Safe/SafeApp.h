// The boot guard's run: its program-wide values, its main window state and its windows.
#pragma once

#include <string>
#include <vector>

#include "common/Program.h"
#include "platform/ui/UserInterface.h"

namespace keepora::safe {

class SafeApp : public Program {
 public:
  SafeApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine);

  // Program-wide values set by start-up.
  std::string WindowsDrive;           // upper-case first letter of WindowsDirectory
  std::string WindowsEdition = "98";  // "95", "98" or "ME"
  bool KitRefreshOnly = false;

  // Main window state, filled by the boot check and read by the close-time check.
  std::string RegistrySystemFile;
  std::string RegistryUserFile;
  std::string RegistryClassesFile;
  std::string HostDrive;

  // WindowsDrive, or the upper-case first letter of WindowsDirectory while start-up has not set
  // it yet ("" when neither is known).
  std::string WindowsDriveLetter() const;

  // The boot check runs in set-up mode when the command line is exactly "setup".
  bool SetupMode() const { return commandLine == "setup"; }

  // Windows: Form1 (hidden main window with List1, CommonDialog1, File1), Form2 (the wait
  // window), Form3 (the lock-out notice), frmTip (the tip of the day).
  platform::Window Form1;
  platform::Window Form2;
  platform::Window Form3;
  platform::Window frmTip;
  std::vector<platform::Window*> Windows() override { return {&Form1, &Form2, &Form3, &frmTip}; }
};

// "95" for version "4.00", "ME" for "4.90", "98" for any other version.
std::string EditionOfVersion(const std::string& windowsVersion);

// The command words, matched exactly; any other words run the boot check.
inline const std::vector<std::string> kCommandWords = {"setup", "log", "delete"};
inline constexpr const char* kWithoutCommandWord = "the boot check";

// The program: the load of the main window, then the end.
void SafeMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine);

}  // namespace keepora::safe
