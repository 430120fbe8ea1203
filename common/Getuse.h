// Module Getuse: waits and processes.
#pragma once

#include <cstdint>
#include <string>

#include "common/Program.h"

namespace keepora {

// Waits n seconds of the machine's clock, yielding to the window system; midnight-safe.
void WaitSeconds(Program& p, int seconds);
bool IsProcessRunning(Program& p, uint32_t processId);
// Starts the command line with the window style and waits for its end; fails the step when the
// program cannot be started.
void RunAndWait(Program& p, const std::string& commandLine, int windowStyle);
// Starts a program without waiting (Shell); fails the step when it cannot be started.
uint32_t StartProgram(Program& p, const std::string& commandLine, int windowStyle);

}  // namespace keepora
