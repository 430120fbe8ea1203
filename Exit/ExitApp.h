// The shutdown guard's run: its program-wide values, the fields of its main window that the checks
// fill, and its windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Program.h"
#include "platform/ui/UserInterface.h"

namespace keepora::exitguard {

class ExitApp : public Program {
 public:
  ExitApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine);

  // Fields of the main window.
  // State of the start-up files: 0 no change, 9 a registry file changed size, 10 another start-up
  // file changed size. It never goes down during a run.
  int16_t TestNum = 0;
  // State of the optional files: 0 all present with their sizes, 1 changed, 2 missing, 3 changed
  // (as the exit dialog shows it).
  int16_t OptionalState = 0;
  // 1 once the user asked for the file detail report during the checks.
  int16_t Mnum = 0;
  // Scratch fields the checks share: the text under test, the recorded text, the file's tag in
  // [FAILSAFE], and its current size.
  std::string Astr;
  std::string Bstr;
  std::string FileNa;
  int64_t longY = 0;

  // The hidden file list File1: the folder it points at and its pattern. File1Count() is the
  // number of files it lists (hidden and system files too, no sub-folders).
  std::string File1Path;
  std::string File1Pattern = "*.*";
  std::size_t File1Count();

  // Windows: Form1 (the exit dialog, also holding File1 and CommonDialog1), Form2 (the
  // optional-files dialog) and Form3 (the list of optional files).
  platform::Window Form1;
  platform::Window Form2;
  platform::Window Form3;
  std::vector<platform::Window*> Windows() override { return {&Form1, &Form2, &Form3}; }
  // Flags of the file-open dialog CommonDialog1 (4 hides the read-only check box).
  int CommonDialogFlags = 0;
  // The button pressed in Form2: 0 none yet, 1 View List, 2 Add To List, 3 Cancel.
  int16_t OptionalChoice = 0;
  bool Form2Loaded = false;  // Form2's load runs the first time it is shown in a run
};

// The command words, matched exactly and with case counting; any other words run the checks.
inline const std::vector<std::string> kCommandWords = {"startup", "update", "browse", "icon",
                                                       "Uninstall"};
inline constexpr const char* kWithoutCommandWord = "the checks and the exit dialog";

// The program: the load of the main window, then the exit dialog until a button ends the run.
void ExitMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine);

}  // namespace keepora::exitguard
