// The shutdown guard's run: its program-wide values and its windows.
#pragma once

#include <string>

#include "common/Program.h"

namespace keepora::exitguard {

class ExitApp : public Program {
 public:
  ExitApp(platform::Machine& machine, platform::UserInterface& ui, std::string commandLine);
};

void ExitMain(platform::Machine& machine, platform::UserInterface& ui,
              const std::string& commandLine);

}  // namespace keepora::exitguard
