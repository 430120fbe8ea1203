// The user of a run on the Windows computer without a script: message boxes through MessageBoxA.
// The programs' own windows, the input box and the file-open dialog need the window backend, which
// this host does not have yet: a run that reaches one of them is told so in a box and ends as a
// run aborted for want of an answer, rather than going on with an answer nobody gave.
#pragma once

#include <memory>

#include "platform/ui/UserInterface.h"

namespace keepora::platform::win32 {

std::unique_ptr<UserInterface> MakeDesktopUi();

// Shows a line of the run (a failure, the usage) in a box of its own.
void ShowRunMessage(const std::string& caption, const std::string& text);

}  // namespace keepora::platform::win32
